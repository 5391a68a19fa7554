// WPT host cases that ICU 72 cannot pass: each input holds a code point (the
// value) whose UTS #46 status changed after Unicode 15.0, the Unicode version
// of ICU 72's IDNA data (for example U+10A0..U+10C5, Georgian capitals, are
// mapped since 15.1, and U+1E9E maps to U+00DF instead of "ss").
#pragma once

#include <map>
#include <string>

namespace vessel::url {

using ExpectedFailures = std::map<std::string, char32_t>;

inline const ExpectedFailures kToAsciiExpectedFailures = {
    {"look\u180Eout.net", 0x180E},  // ignored since 15.1
    {"look\u206Bout.net", 0x206B},  // ignored since 15.1
    {"\u04C0.com", 0x04C0},         // mapped to U+04CF since 15.1
    {"\U0002F868.com", 0x2F868},    // mapped to U+36FC since 15.1
    {"\u2183.com", 0x2183},         // mapped to U+2184 since 15.1
    {"\u1E9E.com", 0x1E9E},         // mapped to U+00DF since 15.1
    {"\u1E9E.foo.com", 0x1E9E},
};

inline const ExpectedFailures kIdnaTestV2ExpectedFailures = {
    {"FA\u1E9E.de", 0x1E9E},
    {"FA\u1E9E.DE", 0x1E9E},
    {"\uF951\U0002F868\U0002F874\U0002F91F\U0002F95F\U0002F9BF", 0x2F868},
    {"=\u0338\u1899>\u0338.\u1109\u1169\u11BE-\u1874\u10A0", 0x10A0},
    {"\u2260\u1899\u226F.\uC1A3-\u1874\u10A0", 0x10A0},
    {"\U0001E925\U000E016E\uFF0E\u1844\u10AE", 0x10AE},
    {"\U0001E925\U000E016E.\u1844\u10AE", 0x10AE},
    {"\U0001E903\U000E016E.\u1844\u10AE", 0x10AE},
    {"\U0001E903.\u1844\u10AE", 0x10AE},
    {"\U0001E903\U000E016E\uFF0E\u1844\u10AE", 0x10AE},
    {"\U0001E925.\u1844\u10AE", 0x10AE},
    {"\u00DF\uFF61\U000102F3\u10AC\u0FB8", 0x10AC},
    {"\u00DF\u3002\U000102F3\u10AC\u0FB8", 0x10AC},
    {"SS\u3002\U000102F3\u10AC\u0FB8", 0x10AC},
    {"Ss\u3002\U000102F3\u10AC\u0FB8", 0x10AC},
    {"SS.\U000102F3\u10AC\u0FB8", 0x10AC},
    {"Ss.\U000102F3\u10AC\u0FB8", 0x10AC},
    {"SS\uFF61\U000102F3\u10AC\u0FB8", 0x10AC},
    {"Ss\uFF61\U000102F3\u10AC\u0FB8", 0x10AC},
    {"\u10BA\U000102F8\U000E0104\u3002\U0001D7DD\uD7F6\u103A", 0x10BA},
    {"\u10BA\U000102F8\U000E0104\u30025\uD7F6\u103A", 0x10BA},
    {"\u10BA\U000102F8.5\uD7F6\u103A", 0x10BA},
    {"\uA846\u3002\u2183\u0FB5\uB1AE-", 0x2183},
    {"\uA846\u3002\u2183\u0FB5\u1102\u116A\u11C1-", 0x2183},
    {"\u2132\u17D2.=\u0338", 0x2132},
    {"\u2132\u17D2.\u2260", 0x2132},
    {"\uA9D0\u04C0\u1BAA\u08F6\uFF0E\uB235", 0x04C0},
    {"\uA9D0\u04C0\u1BAA\u08F6\uFF0E\u1102\u116F\u11BC", 0x04C0},
    {"\uA9D0\u04C0\u1BAA\u08F6.\uB235", 0x04C0},
    {"\uA9D0\u04C0\u1BAA\u08F6.\u1102\u116F\u11BC", 0x04C0},
    {"\u3002\u3002\u10A3\u226F", 0x10A3},
    {"\u3002\u3002\u10A3>\u0338", 0x10A3},
    {"\u06B9\uFF0E\u1873\u115F", 0x115F},
    {"\u06B9.\u1873\u115F", 0x115F},
    {"SS\uAAF6\u18A5.\u22B6\u10C1\u10B6", 0x10C1},
    {"Ss\uAAF6\u18A5.\u22B6\u10C1\u2D16", 0x10C1},
    {"\u10BA.\u03A3", 0x10BA},
    {"\u10BA.\u03C2", 0x10BA},
    {"\u10BA.\u03C3", 0x10BA},
    {"\u10A1\u755D.<\u0338", 0x10A1},
    {"\u10A1\u755D.\u226E", 0x10A1},
    {"\U0001F57C\uFF0E\uFFA0", 0xFFA0},
    {"\U0001F57C.\u1160", 0x1160},
    {"\u03C2\u10C5\u3002\u075A", 0x10C5},
    {"\u03A3\u10C5\u3002\u075A", 0x10C5},
    {"\u03A3\u10C5.\u075A", 0x10C5},
    {"\U00010A57.\u10A9\u10B5", 0x10A9},
    {"\U00010A57.\u10A9\u2D15", 0x10A9},
    {"\U0003293120.\u97F3.\uA8661.", 0x32931},
    {"\u10B5\u3002\u06F0\u226E\u00DF\u0745", 0x10B5},
    {"\u10B5\u3002\u06F0<\u0338\u00DF\u0745", 0x10B5},
    {"\u10B5\u3002\u06F0\u226ESS\u0745", 0x10B5},
    {"\u10B5\u3002\u06F0<\u0338SS\u0745", 0x10B5},
    {"\u10B5\u3002\u06F0\u226ESs\u0745", 0x10B5},
    {"\u10B5\u3002\u06F0<\u0338Ss\u0745", 0x10B5},
    {"\u10B5.\u06F0<\u0338SS\u0745", 0x10B5},
    {"\u10B5.\u06F0\u226ESS\u0745", 0x10B5},
    {"\u10B5.\u06F0\u226ESs\u0745", 0x10B5},
    {"\u10B5.\u06F0<\u0338Ss\u0745", 0x10B5},
    {"\U00032B9A9\uA369\u17D3.ss", 0x32B9A},
    {"\U00032B9A9\uA369\u17D3.SS", 0x32B9A},
    {"\u10B6\u0366.", 0x10B6},
    {"\u08BB.\u10A3\U0001E012", 0x10A3},
    {"\u650C\uABED.\u1896-\u10B8", 0x10B8},
    {"\U0001F0B4\u10AB.\u226E", 0x10AB},
    {"\U0001F0B4\u10AB.<\u0338", 0x10AB},
    {"\U0001D175\u30029\U0001E008\u4B3A1.", 0x1D175},
    {"\u17B4.\uCB87-", 0x17B4},
    {"\u17B4.\u110D\u1170\u11AE-", 0x17B4},
    {"\u10C1\u10B16\u0318\u3002\u00DF\u1B03", 0x10C1},
    {"\u10C1\u10B16\u0318\u3002SS\u1B03", 0x10C1},
    {"\u10C1\u2D116\u0318\u3002Ss\u1B03", 0x10C1},
    {"\u10C1\u10B16\u0318.SS\u1B03", 0x10C1},
    {"\u10C1\u2D116\u0318.Ss\u1B03", 0x10C1},
};

}  // namespace vessel::url
