#!/usr/bin/env python3
# Reads each file named on the command line as the bytes a program sent on one connection and
# prints, on one line per file, how h11 (a strict, independent HTTP/1 reader) divides them:
# "METHOD target length" for each whole request, then "refused" when it rejects the rest or
# "incomplete" when it waits for more. Lines are joined by " | ".
import sys

import h11


def boundaries(data):
    out = []
    while data:
        conn = h11.Connection(h11.SERVER)
        conn.receive_data(data)
        request = None
        try:
            while True:
                event = conn.next_event()
                if event is h11.NEED_DATA:
                    return out + ["incomplete"]
                if isinstance(event, h11.Request):
                    request = (event.method.decode("latin-1"), event.target.decode("latin-1"))
                if isinstance(event, h11.EndOfMessage):
                    rest = bytes(conn.trailing_data[0])
                    out.append("%s %s %d" % (request[0], request[1], len(data) - len(rest)))
                    data = rest
                    break
        except h11.RemoteProtocolError:
            return out + ["refused"]
    return out


for path in sys.argv[1:]:
    with open(path, "rb") as f:
        print(" | ".join(boundaries(f.read())))
