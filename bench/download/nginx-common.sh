# Sourced by the download benchmarks: the ombrel-dl binary, source files of
# random data and a local nginx of their own. Not a benchmark itself.
#
# Expects `top` (the source tree) and `work` (the benchmark's folder); sets
# `root`, `out`, `xdg`, `prefix` and `results` below `work`.

root="$work/www" out="$work/out" xdg="$work/xdg-data" prefix="$work/nginx" results="$work/results.txt"
mkdir -p "$root" "$prefix/logs" "$prefix/tmp"

# Builds ombrel-dl in build-bench/ unless OMBREL_DL names a binary.
if [ -z "${OMBREL_DL:-}" ]; then
  build="$top/build-bench"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" --target ombrel-dl >/dev/null
  OMBREL_DL="$build/bench/ombrel-dl"
fi

make_file() { # name size_mib
  local path="$root/$1"
  if [ ! -f "$path" ] || [ "$(stat -c %s "$path")" -ne $(( $2 * 1048576 )) ]; then
    echo "# writing $2 MiB of random data to $path"
    head -c $(( $2 * 1048576 )) /dev/urandom > "$path.tmp" && mv "$path.tmp" "$path"
  fi
  sha256sum "$path" | cut -d' ' -f1 > "$path.sha256"
}

# Starts nginx on a free port of 127.0.0.1 serving `root`, and waits until it
# answers; sets `port` and `nginx_pid` (the caller's trap stops it).
#   start_nginx NAME [HTTP_LINES [SERVER_LINES]]
# HTTP_LINES go into the http block (log formats, maps), SERVER_LINES into the
# server block (locations).
start_nginx() {
  local name=$1 http_lines=${2:-} server_lines=${3:-}
  port=""
  # A free port: the first one nothing answers on.
  for candidate in $(shuf -i 20000-60000 -n 50); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
  done
  [ -n "$port" ] || { echo "$name: no free port" >&2; exit 1; }
  cat > "$prefix/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log;
events { worker_connections 256; }
http {
  access_log off;
$http_lines
  client_body_temp_path $prefix/tmp; proxy_temp_path $prefix/tmp; fastcgi_temp_path $prefix/tmp;
  uwsgi_temp_path $prefix/tmp; scgi_temp_path $prefix/tmp;
  sendfile on; tcp_nopush on; keepalive_requests 10000;
  types { application/octet-stream bin; }
  server {
    listen 127.0.0.1:$port; root $root;
$server_lines
  }
}
CONF
  nginx -p "$prefix" -e "$prefix/logs/error.log" -c "$prefix/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
  kill -0 "$nginx_pid" 2>/dev/null || { echo "$name: nginx did not start" >&2; exit 1; }
}
