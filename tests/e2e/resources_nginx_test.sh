# The frontend's start script renders the carried nginx template; Debian's nginx, run as an
# unprivileged user with the image's paths moved below a temporary root, accepts the result and
# serves it: assets from files, uploaded markup as attachments, the five security headers,
# clean-address redirects that stay on this site, the headers the socket and application servers
# are sent, and it finds the application server again by name when its address changes.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/support/resources_lib.sh
source "$ORVIK_SOURCE_DIR/tests/support/resources_lib.sh"

NGINX=/usr/sbin/nginx
PY=/usr/bin/python3
require_tool "$NGINX" /usr/bin/envsubst /usr/bin/setpriv "$PY"

CTX="$E2E_ROOT/ctx"
ROOT="$E2E_ROOT/image"
write_context "$CTX"
chmod 755 "$E2E_ROOT"
mkdir -p "$ROOT/templates/nginx" "$ROOT/etc/nginx/conf.d" "$ROOT/etc/nginx/snippets" \
  "$ROOT/usr/local/bin" "$ROOT/home/frappe/frappe-bench/sites/assets/css" \
  "$ROOT/home/frappe/frappe-bench/sites/frontend/public/files" "$ROOT/run" "$ROOT/tmp"
chmod -R a+rX "$ROOT"
chmod 777 "$ROOT/run" "$ROOT/tmp"

# Where the Dockerfile puts them, below ROOT.
map_paths "$ROOT" "$CTX/resources/core/nginx/nginx-entrypoint.sh" \
  "$ROOT/usr/local/bin/nginx-entrypoint.sh" /templates/ /etc/nginx/
map_paths "$ROOT" "$CTX/resources/core/nginx/nginx-template.conf" \
  "$ROOT/templates/nginx/frappe.conf.template" /home/frappe/ /etc/nginx/
cp "$CTX/resources/core/nginx/security_headers.conf" "$ROOT/etc/nginx/snippets/"
chmod -R a+rX "$ROOT"

# The image's main configuration includes conf.d; this one adds what an unprivileged nginx needs.
main_conf() {
  cat <<CONF
pid $ROOT/run/nginx.pid;
error_log stderr;
worker_processes 1;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $ROOT/tmp/body;
  proxy_temp_path $ROOT/tmp/proxy;
  fastcgi_temp_path $ROOT/tmp/fastcgi;
  uwsgi_temp_path $ROOT/tmp/uwsgi;
  scgi_temp_path $ROOT/tmp/scgi;
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  include $1;
}
CONF
}
main_conf "$ROOT/etc/nginx/conf.d/*.conf" >"$ROOT/etc/nginx/nginx.conf"

VARS=(BACKEND SOCKETIO UPSTREAM_REAL_IP_ADDRESS UPSTREAM_REAL_IP_HEADER UPSTREAM_REAL_IP_RECURSIVE
  FRAPPE_SITE_NAME_HEADER PROXY_READ_TIMEOUT CLIENT_MAX_BODY_SIZE)

case_ "the template uses exactly the eight variables"
used=$(grep -oE "[$][{][A-Za-z_]+[}]" "$ROOT/templates/nginx/frappe.conf.template" | sort -u |
  tr -d "\$\{\}" | tr '\n' ' ')
expect_eq "$used" "$(printf '%s\n' "${VARS[@]}" | sort | tr '\n' ' ')"

# expected_render VAR=VALUE...: the template with just these substitutions, done independently.
expected_render() {
  "$PY" - "$ROOT/templates/nginx/frappe.conf.template" "$@" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
for pair in sys.argv[2:]:
    name, value = pair.split("=", 1)
    text = text.replace("${%s}" % name, value)
sys.stdout.write(text)
PY
}

# render VAR=VALUE...: runs the start script with exactly these variables set (the others empty).
render() {
  fake_tool nginx
  : >"$FAKE_LOG"
  rm -f "$ROOT/etc/nginx/conf.d/frappe.conf"
  local unset=() name
  for name in "${VARS[@]}"; do unset+=(-u "$name"); done
  OUT=$(env "${unset[@]}" "$@" bash "$ROOT/usr/local/bin/nginx-entrypoint.sh" 2>&1)
  STATUS=$?
}

nginx_test() {
  "${AS_UNPRIVILEGED[@]}" "$NGINX" -e stderr -p "$ROOT/" -c "$ROOT/etc/nginx/nginx.conf" -t 2>&1
}

case_ "defaults: announced, substituted, nginx's own variables kept"
render
expect_status 0
expect_out "BACKEND defaulting to 0.0.0.0:8000
SOCKETIO defaulting to 0.0.0.0:9000
UPSTREAM_REAL_IP_ADDRESS defaulting to 127.0.0.1
UPSTREAM_REAL_IP_HEADER defaulting to X-Forwarded-For
UPSTREAM_REAL_IP_RECURSIVE defaulting to off
FRAPPE_SITE_NAME_HEADER defaulting to \$host
PROXY_READ_TIMEOUT defaulting to 120
CLIENT_MAX_BODY_SIZE defaulting to 50m"
expect_eq "$(cat "$ROOT/etc/nginx/conf.d/frappe.conf")" "$(expected_render BACKEND=0.0.0.0:8000 \
  SOCKETIO=0.0.0.0:9000 UPSTREAM_REAL_IP_ADDRESS=127.0.0.1 UPSTREAM_REAL_IP_HEADER=X-Forwarded-For \
  UPSTREAM_REAL_IP_RECURSIVE=off "FRAPPE_SITE_NAME_HEADER=\$host" PROXY_READ_TIMEOUT=120 \
  CLIENT_MAX_BODY_SIZE=50m)"
expect_log_has $'nginx\t'"$PWD"$'\t-g daemon off;'
if grep -qF "\$uri" "$ROOT/etc/nginx/conf.d/frappe.conf"; then _pass; else _fail "\$uri was substituted"; fi
if out=$(nginx_test); then _pass; else _fail "nginx -t refused the default rendering: $out"; fi

# The servers nginx passes to, and the DNS server it asks for their names (in place of Docker's),
# in one process. The socket server's stand-in (127.0.0.1) and two application servers, the
# backend before and after it is re-created (127.0.0.2 and 127.0.0.3, one port), answer every
# request with the headers they received, each as "X-Echo-<name>", the path as X-Echo-Path and
# their own address as X-Served-By. /api/method/private has the application hand out a private
# file through X-Accel-Redirect. The DNS server answers a name with the address in the file of
# that name under dns/ (with a TTL of 600 s, as Docker's does), and "no such name" without one.
mkdir -p "$E2E_ROOT/dns"
"$PY" - "$E2E_ROOT/dns" >"$E2E_ROOT/echo.port" 2>"$E2E_ROOT/echo.err" <<'PY' &
import os, socket, struct, sys, threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

class Echo(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        self.send_response(200)
        for name, value in self.headers.items():
            self.send_header("X-Echo-" + name, value)
        self.send_header("X-Echo-Path", self.path)
        self.send_header("X-Served-By", self.server.server_address[0])
        if self.path.startswith("/api/method/private"):
            self.send_header("X-Accel-Redirect", "/protected/p.txt")
        self.send_header("Content-Length", "0")
        self.end_headers()

def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]

def dns(sock, folder):
    while True:
        query, peer = sock.recvfrom(512)
        labels, at = [], 12
        while query[at]:
            labels.append(query[at + 1:at + 1 + query[at]].decode().lower())
            at += 1 + query[at]
        qtype = struct.unpack("!H", query[at + 1:at + 3])[0]
        question = query[12:at + 5]
        path = os.path.join(folder, ".".join(labels))
        answers = b""
        rcode = 3
        if os.path.isfile(path):
            rcode = 0
            if qtype == 1:
                address = socket.inet_aton(open(path).read().strip())
                answers = struct.pack("!HHHIH", 0xC00C, 1, 1, 600, 4) + address
        header = struct.pack("!HHHHHH", struct.unpack("!H", query[:2])[0], 0x8180 | rcode, 1,
                             1 if answers else 0, 0, 0)
        sock.sendto(header + question + answers, peer)

echo = serve(ThreadingHTTPServer(("127.0.0.1", 0), Echo))
backend = serve(ThreadingHTTPServer(("127.0.0.2", 0), Echo))
serve(ThreadingHTTPServer(("127.0.0.3", backend), Echo))
resolver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
resolver.bind(("127.0.0.1", 0))
threading.Thread(target=dns, args=(resolver, sys.argv[1]), daemon=True).start()
print(echo, backend, resolver.getsockname()[1], flush=True)
threading.Event().wait(180)  # never outlives the scenario for long
PY
ECHO_PID=$!
stop_echo() {
  kill "$ECHO_PID" 2>/dev/null
  wait "$ECHO_PID" 2>/dev/null
}
trap 'stop_echo; e2e_cleanup' EXIT
for _ in $(seq 100); do
  [ -s "$E2E_ROOT/echo.port" ] && break
  sleep 0.1
done
read -r ECHO_PORT BACKEND_PORT DNS_PORT <"$E2E_ROOT/echo.port"
[ -n "$DNS_PORT" ] || { echo "the upstream stand-ins did not start: $(cat "$E2E_ROOT/echo.err")"; exit 1; }

# Names as on the stack's network; until they resolve, nginx must still accept the rendering.
case_ "values as the compose file gives them (names that do not resolve yet)"
SET=("BACKEND=backend:$BACKEND_PORT" "SOCKETIO=websocket:$ECHO_PORT" FRAPPE_SITE_NAME_HEADER=erp.example.test
  UPSTREAM_REAL_IP_ADDRESS=127.0.0.1 UPSTREAM_REAL_IP_HEADER=X-Forwarded-For
  UPSTREAM_REAL_IP_RECURSIVE=off PROXY_READ_TIMEOUT=600 CLIENT_MAX_BODY_SIZE=50m)
render "${SET[@]}"
expect_status 0
expect_out ""
expect_eq "$(cat "$ROOT/etc/nginx/conf.d/frappe.conf")" "$(expected_render "${SET[@]}")"
if out=$(nginx_test); then _pass; else _fail "nginx -t refused the compose rendering: $out"; fi

case_ "a broken rendering is refused (the check can fail)"
cp "$ROOT/etc/nginx/conf.d/frappe.conf" "$E2E_ROOT/good.conf"
sed -i "s/^\(\s*set \$backend_server .*\);\$/\1/" "$ROOT/etc/nginx/conf.d/frappe.conf"
expect_eq "$(grep -c "set \$backend_server [^;]*\$" "$ROOT/etc/nginx/conf.d/frappe.conf")" 1
if nginx_test >/dev/null; then _fail "nginx -t accepted a broken file"; else _pass; fi

# Serving: the compose rendering, listening on a free local port instead of 8080 and asking the
# scenario's DNS server instead of Docker's. The socket server's name resolves, the application
# server's does not yet: nginx starts all the same.
case_ "served by nginx"
if grep -q "resolver 127\.0\.0\.11 " "$E2E_ROOT/good.conf"; then _pass; else _fail "no resolver 127.0.0.11 to redirect"; fi
echo 127.0.0.1 >"$E2E_ROOT/dns/websocket"
printf 'asset-x' >"$ROOT/home/frappe/frappe-bench/sites/assets/x"
"$PY" -c 'print("body { margin: 0; }\n" * 40, end="")' >"$ROOT/home/frappe/frappe-bench/sites/assets/css/site.css"
for name in a.svg b.SVG c.Html d.HTM e.Xml f.html; do
  printf '<svg/>' >"$ROOT/home/frappe/frappe-bench/sites/frontend/public/files/$name"
done
printf 'text' >"$ROOT/home/frappe/frappe-bench/sites/frontend/public/files/g.TXT"
printf 'secret' >"$ROOT/home/frappe/frappe-bench/sites/frontend/p.txt"
chmod -R a+rX "$ROOT"
NGINX_PID=""
stop_nginx() {
  if [ -n "$NGINX_PID" ] && kill -0 "$NGINX_PID" 2>/dev/null; then
    kill "$NGINX_PID"
    wait "$NGINX_PID" 2>/dev/null
  fi
  NGINX_PID=""
}
trap 'stop_nginx; stop_echo; e2e_cleanup' EXIT

# Another test may take the port between choosing and binding it: try a few.
PORT=""
for _ in 1 2 3 4 5; do
  port=$("$PY" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  sed -e "s/listen 8080;/listen 127.0.0.1:$port;/" \
    -e "s/resolver 127\.0\.0\.11 /resolver 127.0.0.1:$DNS_PORT /" \
    "$E2E_ROOT/good.conf" >"$ROOT/etc/nginx/serve.conf"
  main_conf "$ROOT/etc/nginx/serve.conf" >"$ROOT/etc/nginx/serve-main.conf"
  "${AS_UNPRIVILEGED[@]}" "$NGINX" -e stderr -p "$ROOT/" -c "$ROOT/etc/nginx/serve-main.conf" \
    -g 'daemon off;' 2>"$E2E_ROOT/nginx.err" &
  NGINX_PID=$!
  if "$PY" - "$port" "$NGINX_PID" <<'PY'; then PORT=$port; break; fi
import os, socket, sys, time
port, pid = int(sys.argv[1]), int(sys.argv[2])
for _ in range(200):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        sys.exit(0)
    except OSError:
        try:
            os.kill(pid, 0)
        except OSError:
            sys.exit(1)
        time.sleep(0.05)
sys.exit(1)
PY
  stop_nginx
done
if [ -z "$PORT" ]; then
  _fail "nginx did not start: $(cat "$E2E_ROOT/nginx.err")"
else
  _pass
  # One line per request: status, then the headers asked for ("-" when absent), then the body.
  probe() {
    "$PY" - "$PORT" "$@" <<'PY'
import http.client, os, sys
port, path, headers = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
encoding = os.environ.get("ACCEPT_ENCODING", "identity")
sent = {"Accept-Encoding": encoding}
for line in os.environ.get("PROBE_HEADERS", "").splitlines():
    name, _, value = line.partition(": ")
    sent[name] = value
conn.request("GET", path, headers=sent)
resp = conn.getresponse()
body = resp.read()
body = body.decode("utf-8", "replace") if encoding == "identity" else f"{len(body)} bytes"
values = [resp.getheader(h) or "-" for h in headers]
print("|".join([str(resp.status)] + values + [body if resp.status == 200 else ""]))
PY
  }
  SECURITY="SAMEORIGIN|max-age=63072000; includeSubDomains; preload|nosniff|1; mode=block|same-origin, strict-origin-when-cross-origin"
  SECURITY_HEADERS=(X-Frame-Options Strict-Transport-Security X-Content-Type-Options X-XSS-Protection
    Referrer-Policy)

  case_ "/assets/x from files, with the five security headers"
  expect_eq "$(probe /assets/x "${SECURITY_HEADERS[@]}")" "200|$SECURITY|asset-x"
  case_ "a missing asset is 404 (never the application server), headers still sent"
  expect_eq "$(probe /assets/none "${SECURITY_HEADERS[@]}")" "404|$SECURITY|"
  case_ "CSS is compressed for clients that accept it"
  css=$(ACCEPT_ENCODING=gzip probe /assets/css/site.css Content-Type Content-Encoding Vary)
  expect_eq "${css%|*}" "200|text/css|gzip|Accept-Encoding"
  expect_eq "$(probe /assets/css/site.css Content-Encoding)" "200|-|$(cat "$ROOT/home/frappe/frappe-bench/sites/assets/css/site.css")"
  case_ "uploaded markup: attachment, security headers repeated"
  for name in a.svg b.SVG c.Html d.HTM e.Xml f.html; do
    expect_eq "$(probe "/files/$name" Content-disposition "${SECURITY_HEADERS[@]}")" \
      "200|attachment|$SECURITY|<svg/>"
  done
  case_ "other uploaded files are served inline"
  expect_eq "$(probe /files/g.TXT Content-disposition X-Frame-Options)" "200|-|SAMEORIGIN|text"
  case_ "index.html and .html redirect permanently, relative"
  expect_eq "$(probe /help/index.html Location)" "301|/help|"
  expect_eq "$(probe /help/page.html Location)" "301|/help/page|"
  expect_eq "$(probe /help/ Location)" "301|/help|"
  expect_eq "$(probe /app/ Location)" "301|/app|"
  expect_eq "$(probe /about.html Location)" "301|/about|"
  expect_eq "$(probe /x/index.html Location)" "301|/x|"
  expect_eq "$(probe /a/%5Cb/ Location)" '301|/a/\b|'

  # landing PATH: the host a browser ends on after this request: "site.test" (this site) unless
  # the answer is a redirect to another host. The Location is read as browsers read it: tabs and
  # line ends dropped, "\" taken as "/", any number of leading slashes starting a host.
  landing() {
    "$PY" - "$PORT" "$1" <<'PY'
import http.client, re, sys
from urllib.parse import urlsplit
conn = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=10)
conn.request("GET", sys.argv[2], headers={"Host": "site.test"})
resp = conn.getresponse()
location = resp.getheader("Location")
host = "site.test"
if 300 <= resp.status < 400 and location is not None:
    seen = re.sub(r"[\t\r\n]", "", location).replace("\\", "/")
    if re.match(r"[A-Za-z][A-Za-z0-9+.-]*:", seen):
        host = urlsplit(seen).hostname or "?"
    elif seen.startswith("//"):
        host = re.split(r"[/?#]", seen.lstrip("/"), maxsplit=1)[0]
print(f"{host} ({resp.status} {location})")
PY
  }
  case_ "a redirect never sends the browser to another host"
  for path in '/%5Cevil.com/' '/%5C%5Cevil.com/' '/%5C/evil.com/' '/\evil.com/' \
    '/\evil.com/index.html' '/%5Cevil.com/index.html' '/%5Cevil.com.html' '/\evil.com.html' \
    '//evil.com/' '///evil.com/' '//evil.com/index.html' '//evil.com.html' '/%2F%2Fevil.com/' \
    '/%2F/evil.com/' '/./%5Cevil.com/' '/%09/evil.com/' '/%0A/evil.com/' '/%20/evil.com/' \
    '/%5C%09evil.com/' '/x/../%5Cevil.com/'; do
    got=$(landing "$path")
    if [[ "$got" == "site.test "* ]]; then _pass; else _fail "$path lands on $got"; fi
  done
  case_ "realtime: the socket server gets a Host and Origin that reach the frontend inside the stack"
  # It calls back Origin plus the user-info method with the browser's cookies, from its own
  # container, and refuses a Host whose name differs from Origin's.
  expect_eq "$(PROBE_HEADERS=$'Host: erp.example.test\nOrigin: http://erp.example.test\nX-Forwarded-Proto: https\nCookie: sid=s1' \
    probe '/socket.io/?EIO=4&transport=polling' X-Echo-Host X-Echo-Origin X-Echo-X-Frappe-Site-Name \
    X-Echo-X-Forwarded-For X-Echo-X-Forwarded-Proto X-Echo-Cookie X-Echo-Connection)" \
    "200|frontend:8080|http://frontend:8080|frontend|127.0.0.1|https|sid=s1|upgrade|"
  case_ "protected files are internal only"
  expect_eq "$(probe /protected/p.txt)" "404|"
  case_ "other paths go to the application server: 502 while its name does not resolve"
  expect_eq "$(probe /app/home X-Frame-Options)" "502|SAMEORIGIN|"

  # until_answers SECONDS WANT PATH HEADER...: probes until the answer is WANT; prints the last.
  until_answers() {
    local limit=$1 want=$2 got end
    shift 2
    end=$((SECONDS + limit))
    while got=$(probe "$@") && [ "$got" != "$want" ] && [ "$SECONDS" -lt "$end" ]; do
      sleep 0.5
    done
    printf '%s' "$got"
  }
  case_ "the application server's name resolves: requests reach it as they came"
  echo 127.0.0.2 >"$E2E_ROOT/dns/backend"
  expect_eq "$(until_answers 30 "200|127.0.0.2|" /app/home X-Served-By)" "200|127.0.0.2|"
  # The path and query as the client sent them, escapes included; the headers of @webserver.
  expect_eq "$(PROBE_HEADERS=$'Host: erp.example.test\nX-Forwarded-Proto: https' \
    probe '/api/method/ping?x=a%2Fb%20c&y' X-Echo-Path X-Echo-Host X-Echo-X-Frappe-Site-Name \
    X-Echo-X-Use-X-Accel-Redirect X-Echo-X-Forwarded-For X-Echo-X-Forwarded-Proto)" \
    "200|/api/method/ping?x=a%2Fb%20c&y|erp.example.test|frontend|True|127.0.0.1|https|"
  expect_eq "$(probe /app/a%2Fb X-Echo-Path)" "200|/app/a%2Fb|"
  case_ "a private file handed out by the application through X-Accel-Redirect"
  expect_eq "$(probe /api/method/private X-Served-By)" "200|-|secret"
  case_ "the application server re-created under a new address: followed without a restart"
  echo 127.0.0.3 >"$E2E_ROOT/dns/backend"
  expect_eq "$(until_answers 30 "200|127.0.0.3|" /app/home X-Served-By)" "200|127.0.0.3|"
  if kill -0 "$NGINX_PID" 2>/dev/null; then _pass; else _fail "nginx stopped"; fi
  stop_nginx
fi

e2e_done
