{
  const { api, invoke } = prologue;

  // The application's folders by number, and path rules on POSIX paths.
  // Every answer is a text but isAbsolute's, a boolean. AppConfig, AppData,
  // AppLocalData and AppCache are the user's folders with the application's
  // identifier appended; AppLog is "logs" in AppLocalData.
  const BaseDirectory = Object.freeze({
    Audio: 1,
    Cache: 2,
    Config: 3,
    Data: 4,
    LocalData: 5,
    Document: 6,
    Download: 7,
    Picture: 8,
    Public: 9,
    Video: 10,
    Resource: 11,
    Temp: 12,
    AppConfig: 13,
    AppData: 14,
    AppLocalData: 15,
    AppCache: 16,
    AppLog: 17,
    Desktop: 18,
    Executable: 19,
    Font: 20,
    Home: 21,
    Runtime: 22,
    Template: 23,
  });
  const resolveDirectory = (directory, path) =>
    invoke("plugin:path|resolve_directory", { directory, path });
  const folderOf = (directory) => () => resolveDirectory(directory);

  api.path = {
    BaseDirectory,
    sep: "/",
    delimiter: ":",
    audioDir: folderOf(BaseDirectory.Audio),
    cacheDir: folderOf(BaseDirectory.Cache),
    configDir: folderOf(BaseDirectory.Config),
    dataDir: folderOf(BaseDirectory.Data),
    localDataDir: folderOf(BaseDirectory.LocalData),
    documentDir: folderOf(BaseDirectory.Document),
    downloadDir: folderOf(BaseDirectory.Download),
    pictureDir: folderOf(BaseDirectory.Picture),
    publicDir: folderOf(BaseDirectory.Public),
    videoDir: folderOf(BaseDirectory.Video),
    resourceDir: folderOf(BaseDirectory.Resource),
    tempDir: folderOf(BaseDirectory.Temp),
    appConfigDir: folderOf(BaseDirectory.AppConfig),
    appDataDir: folderOf(BaseDirectory.AppData),
    appLocalDataDir: folderOf(BaseDirectory.AppLocalData),
    appCacheDir: folderOf(BaseDirectory.AppCache),
    appLogDir: folderOf(BaseDirectory.AppLog),
    desktopDir: folderOf(BaseDirectory.Desktop),
    executableDir: folderOf(BaseDirectory.Executable),
    fontDir: folderOf(BaseDirectory.Font),
    homeDir: folderOf(BaseDirectory.Home),
    runtimeDir: folderOf(BaseDirectory.Runtime),
    templateDir: folderOf(BaseDirectory.Template),
    resolveResource: (path) => resolveDirectory(BaseDirectory.Resource, path),
    resolveDirectory,
    resolve: (...paths) => invoke("plugin:path|resolve", { paths }),
    normalize: (path) => invoke("plugin:path|normalize", { path }),
    join: (...paths) => invoke("plugin:path|join", { paths }),
    dirname: (path) => invoke("plugin:path|dirname", { path }),
    extname: (path) => invoke("plugin:path|extname", { path }),
    basename: (path, ext) => invoke("plugin:path|basename", { path, ext }),
    isAbsolute: (path) => invoke("plugin:path|is_absolute", { path }),
  };
}
