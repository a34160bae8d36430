"""A stand-in for the KeePassHttp plug-in on 127.0.0.1: it answers associate, get-logins and
set-login as the plug-in does, its secret fields AES-256-CBC under the shared key, and checks the
"Verifier" of every request. `mode` makes it answer badly on purpose. Needs Debian's
python3-pycryptodome (module Cryptodome)."""

import base64
import json
import os
import threading
import uuid
from http.server import BaseHTTPRequestHandler, HTTPServer

from Cryptodome.Cipher import AES
from Cryptodome.Util.Padding import pad, unpad


def b64(data):
    return base64.b64encode(data).decode()


def encrypt(key, iv, text):
    return b64(AES.new(key, AES.MODE_CBC, iv).encrypt(pad(text.encode(), 16)))


def decrypt(key, iv, text):
    return unpad(AES.new(key, AES.MODE_CBC, iv).decrypt(base64.b64decode(text)), 16).decode()


class Responder:
    """mode: "ok"; "404" (a JSON body with status 404); "403"; "empty" (200, no body); "{}";
    "failure" ("Success": false); "forged" (a reply whose Verifier is not under the key);
    "othertype" (a reply of another request type)."""

    def __init__(self, port):
        self.port = port
        self.key = None
        self.association_id = "vesk-test-association"
        self.entries = {}  # url -> list of {"Uuid", "Name", "Login", "Password"}
        self.requests = []  # every request body, parsed
        self.bad_verifiers = 0
        self.mode = "ok"
        responder = self

        class Handler(BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                status, reply = responder.answer(json.loads(body), dict(self.headers))
                data = reply.encode() if isinstance(reply, str) else reply
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = HTTPServer(("127.0.0.1", port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def reply(self, key, request_type, **fields):
        nonce = os.urandom(16)
        nonce_text = b64(nonce)
        out = {"Success": True, "RequestType": request_type, "Nonce": nonce_text,
               "Verifier": encrypt(key, nonce, nonce_text)}
        if self.mode == "forged":
            out["Verifier"] = encrypt(os.urandom(32), nonce, nonce_text)
        if self.mode == "othertype":
            out["RequestType"] = "test-associate"
        for name, value in fields.items():
            out[name] = value(nonce) if callable(value) else value
        return json.dumps(out)

    def answer(self, request, headers):
        self.requests.append({"body": request, "headers": headers})
        if self.mode == "403":
            return 403, "{}"
        if self.mode == "empty":
            return 200, ""
        if self.mode == "{}":
            return 200, "{}"
        if self.mode == "404":
            return 404, '{"Success":false}'
        request_type = request["RequestType"]
        key = base64.b64decode(request["Key"]) if request_type == "associate" else self.key
        nonce = base64.b64decode(request["Nonce"])
        try:
            verified = decrypt(key, nonce, request["Verifier"]) == request["Nonce"]
        except (ValueError, TypeError):
            verified = False
        if not verified or self.mode == "failure":
            self.bad_verifiers += 0 if verified else 1
            return 200, json.dumps({"Success": False, "RequestType": request_type, "Nonce": b64(os.urandom(16))})
        if request_type == "associate":
            self.key = key
            return 200, self.reply(key, request_type, Id=self.association_id)
        url = decrypt(key, nonce, request["Url"])
        if request_type == "get-logins":
            entries = self.entries.get(url, [])
            return 200, self.reply(key, request_type, Id=self.association_id, Entries=lambda n: [
                {name: encrypt(key, n, e[name]) for name in ("Uuid", "Name", "Login", "Password")} for e in entries])
        if request_type == "set-login":
            login = {"Login": decrypt(key, nonce, request["Login"]), "Password": decrypt(key, nonce, request["Password"])}
            existing = self.entries.setdefault(url, [])
            if "Uuid" in request:
                wanted = decrypt(key, nonce, request["Uuid"])
                for e in existing:
                    if e["Uuid"] == wanted:
                        e.update(login)
            else:
                existing.append(dict(login, Uuid=uuid.uuid4().hex, Name=url))
            return 200, self.reply(key, request_type)
        return 200, json.dumps({"Success": False, "RequestType": request_type, "Nonce": b64(os.urandom(16))})
