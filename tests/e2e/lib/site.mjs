// A local stand-in for the maker's web site, for builds configured with
//   -DKESTROVA_SITE_HOST=localhost -DKESTROVA_TEST_CA_FILE=<build>/e2e-ca/ca.pem
// The HTTP client of such a build trusts that CA besides the system's, and
// refuses to start without the file, so run.sh makes sure it exists before any
// test starts the app:
//   node lib/site.mjs <build>     (creates the CA when the build names it)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import path from "node:path";
import { fileURLToPath } from "node:url";

// The build's value of a CMake cache variable, or undefined.
export function cacheValue(build, name) {
  const cache = path.join(build, "CMakeCache.txt");
  if (!fs.existsSync(cache)) return undefined;
  const m = fs.readFileSync(cache, "utf8").match(new RegExp(`^${name}:[A-Z]+=(.*)$`, "m"));
  return m ? m[1] : undefined;
}

export const caDirOf = (build) => path.join(build, "e2e-ca");

function openssl(...args) {
  execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });
}

// Creates the CA (ca.key, ca.pem) in `dir` unless both are there.
export function ensureCa(dir) {
  const key = path.join(dir, "ca.key");
  const cert = path.join(dir, "ca.pem");
  if (fs.existsSync(key) && fs.existsSync(cert)) return { key, cert };
  fs.mkdirSync(dir, { recursive: true });
  openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
          "-keyout", key, "-out", cert, "-days", "3650", "-subj", "/CN=Kestrova end-to-end test CA",
          "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign");
  return { key, cert };
}

// A fresh certificate for localhost signed by the CA in `dir`.
export function serverCertificate(dir) {
  const ca = ensureCa(dir);
  const key = path.join(dir, "server.key");
  const csr = path.join(dir, "server.csr");
  const cert = path.join(dir, "server.pem");
  const ext = path.join(dir, "server.ext");
  fs.writeFileSync(ext, "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n" +
                        "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n");
  openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
          "-keyout", key, "-out", csr, "-subj", "/CN=localhost");
  openssl("x509", "-req", "-in", csr, "-CA", ca.cert, "-CAkey", ca.key, "-set_serial", String(Date.now()),
          "-days", "30", "-out", cert, "-extfile", ext);
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
}

// Listens on 127.0.0.1:443 (the site's scope admits the default port only)
// and answers every request with handler(req, res). Rejects with a clear
// message when the port is taken or may not be bound.
export function startSite(dir, handler) {
  const server = https.createServer(serverCertificate(dir), handler);
  return new Promise((resolve, reject) => {
    server.once("error", (e) => {
      const why = e.code === "EADDRINUSE" ? "port 443 on 127.0.0.1 is already taken by another process"
                : e.code === "EACCES" ? "port 443 needs root (or CAP_NET_BIND_SERVICE) to bind"
                : e.message;
      reject(new Error(`cannot start the local maker's site: ${why}`));
    });
    server.listen(443, "127.0.0.1", () => {
      resolve({
        close: () => new Promise((done) => {
          server.closeAllConnections();
          server.close(() => done());
        }),
      });
    });
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const build = process.argv[2];
  const wanted = cacheValue(build, "KESTROVA_TEST_CA_FILE");
  // A CA file elsewhere is the builder's own business.
  if (wanted && path.resolve(wanted) === path.join(caDirOf(path.resolve(build)), "ca.pem")) {
    ensureCa(caDirOf(path.resolve(build)));
  }
}
