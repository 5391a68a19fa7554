"""The per-run sandbox: a private mount (and pid) namespace in which /etc/hosts
maps the maker's host names to one loopback address and the system CA bundle
holds only a test CA made for this run."""

import ipaddress
import random
import socket
import subprocess
from pathlib import Path

# Every name a scenario may reach; all of them resolve to the run's address.
HOST_NAMES = (
    "app.talvo.io",
    "hub.talvo.io",
    "talvo.io",
    "www.talvo.io",
    "x.talvo.io",
    "deep.x.talvo.io",
    "other.example",
)

HOSTS_FILE = Path("/etc/hosts")
CA_BUNDLE = Path("/etc/ssl/certs/ca-certificates.crt")


def enter_command(argv):
    """The command that runs `argv` inside a fresh mount and pid namespace with
    a private session bus. The pid namespace ends every process of the run
    when its first process ends, and unshare ends that one when it dies."""
    return [
        "unshare", "--mount", "--propagation", "private", "--pid", "--fork", "--kill-child",
        "--mount-proc", "--", "dbus-run-session", "--",
    ] + argv


def pick_loopback_address():
    """A random 127.x.y.z that this machine lets us bind, so that parallel runs
    never share an address (and so may all use port 443)."""
    for _ in range(64):
        address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(1, 254),
                                    random.randint(2, 254))
        probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            probe.bind((address, 443))
            return address
        except OSError:
            continue
        finally:
            probe.close()
    raise RuntimeError("no free loopback address")


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def make_certificates(folder: Path, names, address):
    """A test CA and a server certificate for every name (and *.talvo.io, and
    localhost for a listener of a scenario's own on 127.0.0.1).
    Returns (ca certificate, server certificate, server key)."""
    folder.mkdir(parents=True, exist_ok=True)
    key_args = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", "-x509", *key_args, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/CN=talvo e2e test CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("req", "-new", *key_args, "-keyout", "server.key", "-out", "server.csr",
             "-subj", "/CN=" + names[0], cwd=folder)
    sans = ["DNS:" + name for name in names] + ["DNS:*.talvo.io", "DNS:*.x.talvo.io",
                                                "IP:" + str(ipaddress.ip_address(address)),
                                                "DNS:localhost", "IP:127.0.0.1"]
    (folder / "server.ext").write_text(
        "basicConstraints=CA:FALSE\n"
        "keyUsage=critical,digitalSignature,keyEncipherment\n"
        "extendedKeyUsage=serverAuth\n"
        "subjectAltName=" + ",".join(sans) + "\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext",
             cwd=folder)
    return folder / "ca.pem", folder / "server.pem", folder / "server.key"


def _bind_mount(source: Path, target: Path):
    subprocess.run(["mount", "--bind", str(source), str(target)], check=True)


def install_names_and_trust(folder: Path, address, ca_pem: Path):
    """Bind-mounts this run's hosts file and CA bundle over the system's; only
    inside the run's own mount namespace."""
    hosts = folder / "hosts"
    hosts.write_text("127.0.0.1 localhost\n::1 localhost\n" + address + " " +
                     " ".join(HOST_NAMES) + "\n")
    _bind_mount(hosts, HOSTS_FILE)
    _bind_mount(ca_pem, CA_BUNDLE)
