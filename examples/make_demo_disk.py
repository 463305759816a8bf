#!/usr/bin/env python3
"""Make examples/demo.sap: a single-sided 80-track Thomson disk in SAP format 1, formatted
for the Thomson disk system (directory on track 20) and holding one text file, LISEZMOI.TXT.

Run it from the repository's top folder; the archive is committed, so this is only needed to
change what the disk holds."""

SIGNATURE = b"SYSTEME D'ARCHIVAGE PUKALL S.A.P. (c) Alexandre PUKALL Avril 1998"
CRC_TABLE = [0x0000, 0x1081, 0x2102, 0x3183, 0x4204, 0x5285, 0x6306, 0x7387,
             0x8408, 0x9489, 0xA50A, 0xB58B, 0xC60C, 0xD68D, 0xE70E, 0xF78F]
TRACKS, SECTORS, SECTOR_BYTES = 80, 16, 256
DIRECTORY_TRACK = 20

TEXT = (
    "KOVELTRA - disquette de demonstration\r"
    "\r"
    "Cette disquette a ete faite pour essayer la conversion d'une archive SAP\r"
    "en image .fd. Elle est formatee pour le DOS des ordinateurs Thomson et\r"
    "contient ce seul fichier texte.\r"
).encode("ascii")


def crc(data):
    value = 0xFFFF
    for byte in data:
        for nibble in (byte, byte >> 4):
            index = (value ^ nibble) & 0x0F
            value = ((value >> 4) & 0x0FFF) ^ CRC_TABLE[index]
    return value


def formatted_disk():
    return {(t, s): bytearray([0xE5] * SECTOR_BYTES) for t in range(TRACKS) for s in range(1, SECTORS + 1)}


def write_file(disk):
    # One block is half a track (8 sectors); the file takes the first sectors of block 0.
    sectors_used = (len(TEXT) + SECTOR_BYTES - 1) // SECTOR_BYTES
    for i in range(sectors_used):
        chunk = TEXT[i * SECTOR_BYTES:(i + 1) * SECTOR_BYTES]
        disk[(0, 1 + i)][:len(chunk)] = chunk
    last_bytes = len(TEXT) - (sectors_used - 1) * SECTOR_BYTES

    name = disk[(DIRECTORY_TRACK, 1)]
    name[:] = bytes([0xFF] * SECTOR_BYTES)
    name[:8] = b"DEMO    "

    fat = disk[(DIRECTORY_TRACK, 2)]
    fat[:] = bytes([0xFF] * SECTOR_BYTES)
    fat[0] = 0x00
    blocks = 2 * TRACKS
    for block in range(blocks):
        fat[1 + block] = 0xFF
    fat[1 + 2 * DIRECTORY_TRACK] = 0xFE
    fat[1 + 2 * DIRECTORY_TRACK + 1] = 0xFE
    fat[1 + 0] = 0xC0 + sectors_used  # last block of the file, sectors used in it
    for block in range(blocks + 1, SECTOR_BYTES):
        fat[block] = 0xFE

    for s in range(3, SECTORS + 1):
        disk[(DIRECTORY_TRACK, s)][:] = bytes([0xFF] * SECTOR_BYTES)
    entry = bytearray([0x00] * 32)
    entry[0:8] = b"LISEZMOI"
    entry[8:11] = b"TXT"
    entry[11] = 0x03  # ASCII file
    entry[12] = 0xFF  # ASCII flag
    entry[13] = 0x00  # first block
    entry[14:16] = last_bytes.to_bytes(2, "big")
    entry[16:24] = b"DEMO    "
    entry[24:27] = bytes([22, 12, 26])
    disk[(DIRECTORY_TRACK, 3)][0:32] = entry


def sap_archive(disk):
    out = bytearray([1]) + SIGNATURE
    for t in range(TRACKS):
        for s in range(1, SECTORS + 1):
            header = bytes([0, 0, t, s])
            data = bytes(disk[(t, s)])
            value = crc(header + data)
            out += header + bytes(b ^ 0xB3 for b in data) + value.to_bytes(2, "big")
    return bytes(out)


if __name__ == "__main__":
    disk = formatted_disk()
    write_file(disk)
    archive = sap_archive(disk)
    assert len(archive) == 66 + TRACKS * SECTORS * (SECTOR_BYTES + 6)
    with open("examples/demo.sap", "wb") as f:
        f.write(archive)
    with open("examples/demo.fd", "wb") as f:
        f.write(b"".join(bytes(disk[(t, s)]) for t in range(TRACKS) for s in range(1, SECTORS + 1)))
