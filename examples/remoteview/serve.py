# A small RFB 3.8 server for the example (RFC 6143, security type none): it sends a gradient as one raw
# rectangle, then a moving bar in hextile, one update per request, and ends after a few updates.
import socket, struct, sys

W, H = 160, 120

def pixel(r, g, b):
    return struct.pack("<I", r | g << 8 | b << 16)

def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        part = conn.recv(n - len(data))
        if not part:
            raise EOFError
        data += part
    return data

def next_request(conn):
    sizes = {0: 20, 2: None, 3: 10, 4: 8, 5: 6}
    while True:
        kind = recv_exact(conn, 1)[0]
        if kind == 2:
            count = struct.unpack(">H", recv_exact(conn, 3)[1:])[0]
            recv_exact(conn, 4 * count)
            continue
        recv_exact(conn, sizes[kind] - 1)
        if kind == 3:
            return

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
with open(sys.argv[1], "w") as f:
    f.write(str(listener.getsockname()[1]))
conn, _ = listener.accept()
try:
    conn.sendall(b"RFB 003.008\n")
    recv_exact(conn, 12)
    conn.sendall(struct.pack(">I", 1))
    recv_exact(conn, 1)
    name = b"example desktop"
    conn.sendall(struct.pack(">HH", W, H) + bytes([32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0]) +
                 struct.pack(">I", len(name)) + name)
    next_request(conn)
    body = b"".join(pixel(x * 255 // W, y * 255 // H, 128) for y in range(H) for x in range(W))
    conn.sendall(b"\0\0" + struct.pack(">H", 1) + struct.pack(">HHHHi", 0, 0, W, H, 0) + body)
    for step in range(5):
        next_request(conn)
        tiles = b""
        for ty in range(0, 16, 16):
            for tx in range(0, W, 16):
                tiles += bytes([2]) + pixel(255, 255, 255) if tx == 0 else bytes([0])
        conn.sendall(b"\0\0" + struct.pack(">H", 1) + struct.pack(">HHHHi", 0, step * 20, W, 16, 5) + tiles)
    next_request(conn)
except (EOFError, OSError):
    pass
conn.close()
