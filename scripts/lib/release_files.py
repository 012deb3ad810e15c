#!/usr/bin/env python3
"""The files of a release that need more than tar and gzip: the Windows .zip
archive with fixed times, owners and order, and the manifest.json and
SHA256SUMS of the release folder.

  release_files.py zip ARCHIVE FOLDER EPOCH
      ARCHIVE holds FOLDER (under its own name) and everything in it, members
      sorted by name, every time set to EPOCH (or 1980-01-01, a zip file's
      earliest), programs (.exe) executable.
  release_files.py index DIST VERSION COMMIT
      writes DIST/manifest.json (version, source commit, every file of the
      release with its platform, kind, size and SHA-256, archive members
      under their paths as unpacked in DIST) and DIST/SHA256SUMS over every
      file, members included, in the form sha256sum -c reads.
"""
import hashlib
import io
import json
import os
import sys
import tarfile
import time
import zipfile

PLATFORMS = ("linux-x86_64", "linux-arm64", "windows-x86_64")


def make_zip(archive, folder, epoch):
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]  # 1980-01-01: zip's first day
    base = os.path.dirname(os.path.abspath(folder))
    paths = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        paths.append(root)
        paths.extend(os.path.join(root, f) for f in files)
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for path in sorted(paths, key=lambda p: os.path.relpath(p, base)):
            name = os.path.relpath(path, base).replace(os.sep, "/")
            is_dir = os.path.isdir(path)
            info = zipfile.ZipInfo(name + "/" if is_dir else name, stamp)
            info.create_system = 3  # Unix, so the permission bits below are read
            mode = 0o755 if is_dir or name.endswith(".exe") else 0o644
            info.external_attr = ((0o040000 if is_dir else 0o100000) | mode) << 16
            if is_dir:
                info.external_attr |= 0x10  # MS-DOS directory bit
                z.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(info, f.read(), compresslevel=9)


def platform_of(name):
    for p in PLATFORMS:
        if p in name:
            return p
    # The Debian package names the machine as Debian does (amd64).
    return "linux-x86_64" if name.endswith("_amd64.deb") else "any"


def kind_of(name):
    if name.endswith(".deb"):
        return "debian-package"
    if name.endswith((".tar.gz", ".zip")):
        return "archive"
    if name.endswith((".md", ".png")):
        return "document"
    return "program"


def members(path):
    """(name, bytes) of every file in an archive of the release."""
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            for info in z.infolist():
                if not info.is_dir():
                    yield info.filename, z.read(info)
    else:
        with tarfile.open(path, "r:gz") as t:
            for info in t.getmembers():
                if info.isfile():
                    yield info.name, t.extractfile(info).read()


def index(dist, version, commit):
    entries = []
    for name in sorted(os.listdir(dist)):
        if name in ("manifest.json", "SHA256SUMS"):
            continue
        path = os.path.join(dist, name)
        with open(path, "rb") as f:
            data = f.read()
        entries.append((name, data, None))
        if kind_of(name) == "archive":
            entries.extend((member, content, name) for member, content in members(path))
    files = []
    for name, data, archive in entries:
        entry = {
            "name": name,
            "platform": platform_of(archive or name),
            "kind": kind_of(name),
            "size": len(data),
            "sha256": hashlib.sha256(data).hexdigest(),
        }
        if archive:
            entry["archive"] = archive
        files.append(entry)
    manifest = {"version": version, "commit": commit, "files": files}
    text = json.dumps(manifest, indent=2, sort_keys=False) + "\n"
    with open(os.path.join(dist, "manifest.json"), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    sums = [(hashlib.sha256(text.encode()).hexdigest(), "manifest.json")]
    sums += [(e["sha256"], e["name"]) for e in files]
    with open(os.path.join(dist, "SHA256SUMS"), "w", encoding="utf-8", newline="\n") as f:
        for digest, name in sorted(sums, key=lambda s: s[1]):
            f.write(f"{digest}  {name}\n")


def main(argv):
    if len(argv) == 5 and argv[1] == "zip":
        make_zip(argv[2], argv[3], argv[4])
    elif len(argv) == 5 and argv[1] == "index":
        index(argv[2], argv[3], argv[4])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
