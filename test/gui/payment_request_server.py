#!/usr/bin/env python3
"""A merchant's payment server for the GUI's tests: serves one payment request over TLS on
loopback and answers a posted payment with a fixed acknowledgement.

    payment_request_server.py --port P --cert PEM --key PEM --request FILE --ack FILE --log FILE

GET /r returns the request; POST /pay stores the body in LOG.payment and returns the ack. Each
request adds one line to the log: method, path, Accept, User-Agent, Content-Type, body size.
"READY" on standard output once it listens."""
import argparse
import http.server
import ssl
import sys


def main():
    parser = argparse.ArgumentParser()
    for name in ("--port", "--cert", "--key", "--request", "--ack", "--log"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    with open(args.request, "rb") as f:
        request = f.read()
    with open(args.ack, "rb") as f:
        ack = f.read()

    class Handler(http.server.BaseHTTPRequestHandler):
        def note(self, size):
            with open(args.log, "a", encoding="utf-8") as log:
                log.write("%s %s accept=%s agent=%s type=%s bytes=%d\n" % (
                    self.command, self.path, self.headers.get("Accept", ""), self.headers.get("User-Agent", ""),
                    self.headers.get("Content-Type", ""), size))

        def reply(self, body, content_type):
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            self.note(0)
            if self.path != "/r":
                self.send_error(404)
                return
            self.reply(request, "application/vesk-paymentrequest")

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with open(args.log + ".payment", "wb") as f:
                f.write(body)
            self.note(len(body))
            if self.path != "/pay":
                self.send_error(404)
                return
            self.reply(ack, "application/vesk-paymentack")

        def log_message(self, *unused):
            pass

    server = http.server.HTTPServer(("127.0.0.1", int(args.port)), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("READY", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
