"""Shared by the client scripts: they talk to loopback hosts only."""
import ipaddress
import socket


def loopback_address(host):
    """The numeric address of host, or SystemExit when it is not loopback."""
    address = socket.gethostbyname(host)
    if not ipaddress.ip_address(address).is_loopback:
        raise SystemExit(f"{host} is not a loopback host; these scripts only talk to this machine")
    return address
