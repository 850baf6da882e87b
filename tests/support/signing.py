"""A throwaway signing kit (CA, PKCS#11 token, timestamp authority), and
signing and verifying an exe as scripts/package does."""

import datetime
import os
import subprocess
import time
from pathlib import Path

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.serialization import pkcs12
from cryptography.hazmat.primitives.asymmetric import ec, ed25519
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

from support.scratch import scratch_folder
from support.serving import Quiet, Server

SOURCE = Path(__file__).resolve().parents[2]
SOFTHSM = "/usr/lib/softhsm/libsofthsm2.so"
TOKEN_PIN = "pin-4711-never-shown"
EXTENSIONS = """
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


def quiet(*args, **kwargs):
    return subprocess.run([str(arg) for arg in args], check=True, capture_output=True, **kwargs)


class TokenKit:
    """A throwaway CA (root, intermediate, code-signing leaf, and a second
    leaf for another key), a SoftHSM2 token holding the leaf's key, and a
    timestamp authority on 127.0.0.1 that answers with `openssl ts -reply`
    from a CA of its own."""

    def __init__(self, work: Path):
        self.work = work
        work.mkdir()
        (work / "ext.cnf").write_text(EXTENSIONS)
        self.root = self.issue("root", "Launcher Test Root")
        self.issue("intermediate", "Launcher Test Intermediate", work / "root", "ca")
        for name in ("signer", "stranger"):
            self.issue(name, "Launcher Test Signer", work / "intermediate", "signer")
            (work / f"{name}-chain.pem").write_text((work / f"{name}.pem").read_text()
                                                    + (work / "intermediate.pem").read_text())
        self.chain = work / "signer-chain.pem"
        self.tsa_root = self.issue("tsa-root", "Launcher Test TSA Root")
        self.issue("tsa", "Launcher Test TSA", work / "tsa-root", "tsa")
        (work / "tsa.cnf").write_text(f"""[tsa]
default_tsa = here
[here]
serial = {work}/tsa-serial
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256, sha384, sha512
ess_cert_id_alg = sha256
""")
        # The token lives in this folder alone, through SOFTHSM2_CONF.
        (work / "tokens").mkdir()
        (work / "softhsm2.conf").write_text(f"directories.tokendir = {work}/tokens\nobjectstore.backend = file\n")
        # The timestamp server is local: a proxy set for the machine must not
        # be asked for it.
        self.env = {"SOFTHSM2_CONF": str(work / "softhsm2.conf"), "no_proxy": "127.0.0.1,localhost",
                    "NO_PROXY": "127.0.0.1,localhost"}
        environment = dict(os.environ, **self.env)
        quiet("softhsm2-util", "--init-token", "--free", "--label", "launcher-ci", "--pin", TOKEN_PIN,
              "--so-pin", "so-" + TOKEN_PIN, env=environment)
        quiet("openssl", "pkcs8", "-topk8", "-nocrypt", "-in", work / "signer.key", "-out", work / "signer.p8")
        quiet("softhsm2-util", "--import", work / "signer.p8", "--token", "launcher-ci", "--label", "signkey",
              "--id", "01", "--pin", TOKEN_PIN, env=environment)
        (work / "signer.p8").unlink()
        self.uri = "pkcs11:token=launcher-ci;object=signkey"
        self.pin_file = work / "pin"
        self.pin_file.write_text(TOKEN_PIN + "\n")
        self.pin_file.chmod(0o600)
        self.tsa_delay = 0.0
        self.server = Server(self.handler())
        self.tsa = self.server.address + "/"

    def issue(self, name: str, subject: str, issuer: Path = None, extensions: str = "ca") -> Path:
        """name.key and name.pem, self-signed without an issuer."""
        key, cert = self.work / f"{name}.key", self.work / f"{name}.pem"
        quiet("openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key)
        if issuer is None:
            quiet("openssl", "req", "-x509", "-new", "-key", key, "-days", "3", "-subj", f"/CN={subject}",
                  "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                  "-out", cert)
        else:
            csr = self.work / f"{name}.csr"
            quiet("openssl", "req", "-new", "-key", key, "-subj", f"/CN={subject}", "-out", csr)
            quiet("openssl", "x509", "-req", "-in", csr, "-CA", f"{issuer}.pem", "-CAkey", f"{issuer}.key",
                  "-CAcreateserial", "-days", "3", "-extfile", self.work / "ext.cnf", "-extensions", extensions,
                  "-out", cert)
        return cert

    def handler(self):
        kit = self

        class Authority(Quiet):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                time.sleep(kit.tsa_delay)
                if self.path.startswith("/broken"):
                    self.send_error(500, "no timestamps today")
                    return
                with scratch_folder("timestamp", within=kit.work) as scratch:
                    (scratch / "query").write_bytes(query)
                    reply = subprocess.run(
                        ["openssl", "ts", "-reply", "-config", kit.work / "tsa.cnf", "-queryfile",
                         scratch / "query", "-inkey", kit.work / "tsa.key", "-signer", kit.work / "tsa.pem",
                         "-chain", kit.work / "tsa.pem", "-out", scratch / "reply"], capture_output=True)
                    if reply.returncode != 0:
                        self.send_error(400, "bad query")
                        return
                    body = (scratch / "reply").read_bytes()
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        return Authority

    def close(self):
        self.server.close()

    def sign(self, exe: Path, signed: Path, name: str) -> None:
        """Signs `exe` into `signed` as a token-signed package is signed
        (scripts/package's own step, the leaf's key on the token, the chain,
        a timestamp); raises, with the tool's lines, when that fails."""
        done = sign(exe, signed, name, self.uri, self.pin_file, self.chain, SOFTHSM, self.tsa, env=self.env)
        if done.returncode != 0:
            raise RuntimeError(f"signing failed: {done.stderr}")

    def args(self, **changes):
        """The command line of a token-signed package, with some options changed."""
        options = {"--sign": self.uri, "--pkcs11-module": SOFTHSM, "--certs": str(self.chain),
                   "--timestamp": self.tsa, "--password-file": str(self.pin_file)}
        options.update(changes)
        return [part for option, value in options.items() if value is not None for part in (option, value)]


UTC = datetime.timezone.utc
CODE_SIGNING = [ExtendedKeyUsageOID.CODE_SIGNING]


class Certificate:
    """A key and a certificate for it, made in memory with any validity and
    extended key usage (None: no such extension), self-signed or issued by
    another Certificate, under its name or `issuer_name`. An EC key, as
    that is made at once, unless another private key is given."""

    def __init__(self, subject: str, *, issuer: "Certificate" = None, valid_from=None, valid_until=None,
                 usage=CODE_SIGNING, ca=False, key=None, issuer_name: str = None):
        now = datetime.datetime.now(UTC)
        self.key = key or ec.generate_private_key(ec.SECP256R1())
        name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, subject)])
        if issuer_name:
            issued_by = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, issuer_name)])
        else:
            issued_by = issuer.certificate.subject if issuer else name
        builder = (x509.CertificateBuilder().subject_name(name).issuer_name(issued_by)
                   .public_key(self.key.public_key()).serial_number(x509.random_serial_number())
                   .not_valid_before(valid_from or now - datetime.timedelta(days=1))
                   .not_valid_after(valid_until or now + datetime.timedelta(days=2))
                   .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
        if usage is not None:
            builder = builder.add_extension(x509.ExtendedKeyUsage(usage), critical=False)
        signing_key = (issuer or self).key
        # Ed25519 signs without a separate digest.
        digest = None if isinstance(signing_key, ed25519.Ed25519PrivateKey) else hashes.SHA256()
        self.certificate = builder.sign(signing_key, digest)

    def pem(self) -> bytes:
        return self.certificate.public_bytes(serialization.Encoding.PEM)

    def public_key_pem(self) -> bytes:
        return self.key.public_key().public_bytes(serialization.Encoding.PEM,
                                                  serialization.PublicFormat.SubjectPublicKeyInfo)

    def key_pem(self) -> bytes:
        return self.key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption())

    def p12(self, password: str, *intermediates: "Certificate", with_key=True) -> bytes:
        return pkcs12.serialize_key_and_certificates(
            b"signer", self.key if with_key else None, self.certificate,
            [other.certificate for other in intermediates] or None,
            serialization.BestAvailableEncryption(password.encode()))


def sign(exe: Path, signed: Path, name: str, key: str, secret: Path, certs: Path | None = None,
         module: str | None = None, timestamp: str | None = None, env: dict | None = None):
    """Signs `exe` into `signed` through scripts/package's own signing step,
    with its flags; the failure's reason and the tool's lines on failure."""
    return subprocess.run(["bash", SOURCE / "scripts" / "lib" / "sign_exe.sh", exe, signed, name, key, secret,
                           certs or "", module or "", timestamp or ""], env=dict(os.environ, **(env or {})),
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)


def verify(exe: Path, ca: Path, tsa_ca: Path | None = None):
    """osslsigncode's verdict on `exe` against the root `ca` (and `tsa_ca` for
    its timestamp), with its output."""
    tsa = ["-TSA-CAfile", str(tsa_ca)] if tsa_ca else []
    return subprocess.run(["osslsigncode", "verify", "-CAfile", str(ca), *tsa, "-in", str(exe)],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
