"""Writes numbered PDF objects out as a file with a classic cross-reference
table; shared by the scripts that generate test PDFs."""


def write_pdf(path, objects, root, header=b"%PDF-1.7\n"):
    """objects[i] is the body of object i + 1; root is the catalog's number."""
    data = bytearray(header)
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(data))
        data += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(data)
    data += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for offset in offsets:
        data += f"{offset:010d} 00000 n \n".encode()
    data += f"trailer\n<< /Size {len(objects) + 1} /Root {root} 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as handle:
        handle.write(data)
