#!/usr/bin/env bash
# The Debian packages as an administrator meets them: built by CPack (or
# taken ready from $MOHENG_PACKAGES), installed with dpkg -i, the server
# started by systemctl where systemd runs and otherwise the way its unit
# starts it (its ExecStart line, as its user, in its folder, with its
# descriptor limit), a login over TCP, a backup while it serves, then
# removal (the data and configuration stay) and purge (they go). Needs root,
# dpkg and Debian, otherwise skips (exit 77). Whatever happens the machine is
# left as it was: nothing runs unless nothing of the packages, their user or
# their folders is there before, and the exit trap removes all of it again.
# The server is moved to free ports, so it meets no other test's server.
#   test_packages.sh BUILD-DIR SOURCE-DIR
set -uo pipefail
build=$1

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing packages needs root"
[ -f /etc/debian_version ] || skip "not a Debian system"
command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null || skip "no dpkg on this machine"
[ -n "${MOHENG_PACKAGES:-}" ] || command -v cpack >/dev/null || skip "no cpack"
command -v setpriv >/dev/null || skip "no setpriv to run the server as its user"
for package in moheng-client moheng-server; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed\|config-files'; then
        skip "$package is installed already; it is not ours to remove"
    fi
done
getent passwd moheng >/dev/null && skip "a user moheng exists already"
getent group moheng >/dev/null && skip "a group moheng exists already"
for path in /var/lib/moheng /etc/moheng /usr/lib/moheng /usr/bin/moheng /usr/bin/moheng-server; do
    [ -e "$path" ] && skip "$path exists already"
done

work=$(mktemp -d)
server_pid=
touched=0
systemd=0
[ -d /run/systemd/system ] && command -v systemctl >/dev/null && systemd=1
cleanup() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill -KILL "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
    fi
    if [ "$touched" = 1 ]; then
        [ "$systemd" = 1 ] && systemctl stop moheng-server.service >/dev/null 2>&1
        dpkg --purge moheng-server moheng-client >/dev/null 2>&1
        getent passwd moheng >/dev/null && userdel moheng
        getent group moheng >/dev/null && groupdel moheng
        rm -rf /var/lib/moheng /etc/moheng
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# Interrupted (ctest's timeout, Ctrl-C), it still cleans up on the way out.
trap 'exit 1' TERM INT HUP
fail() {
    echo "FAILED: $*"
    for log in "$work"/cpack.log "$work"/dpkg.log "$work"/backup.log "$work"/server.out "$work"/server.err; do
        [ -f "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
    done
    exit 1
}
# dpkg waits for nobody: another installation on the machine holds its lock
# for a while.
run_dpkg() {
    local attempt
    for attempt in $(seq 1 30); do
        if dpkg "$@" >>"$work/dpkg.log" 2>&1; then
            return 0
        fi
        tail -n 3 "$work/dpkg.log" | grep -qi 'lock' || return 1
        sleep 2
    done
    return 1
}

started=$(date +%s)
if [ -n "${MOHENG_PACKAGES:-}" ]; then
    echo "taking the packages in $MOHENG_PACKAGES"
    mkdir -p "$work/packages"
    cp "$MOHENG_PACKAGES"/moheng-client_*.deb "$MOHENG_PACKAGES"/moheng-server_*.deb "$work/packages/" \
        || fail "no packages in $MOHENG_PACKAGES"
else
    echo "building the packages"
    cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 || fail "cpack"
fi
client=$(ls "$work"/packages/moheng-client_*.deb 2>/dev/null)
server=$(ls "$work"/packages/moheng-server_*.deb 2>/dev/null)
[ -f "$client" ] && [ -f "$server" ] || fail "no packages in $work/packages"
echo "packages ready after $(($(date +%s) - started)) s: $(du -k "$client" | cut -f1) KiB client, $(du -k "$server" | cut -f1) KiB server"
dpkg-deb -c "$client" >"$work/client-files.log"
dpkg-deb -c "$server" >"$work/server-files.log"
for file in ./usr/bin/moheng ./usr/lib/moheng/moheng ./usr/share/applications/moheng.desktop \
    ./usr/share/icons/hicolor/scalable/apps/moheng.svg ./usr/share/icons/hicolor/48x48/apps/moheng.png \
    ./usr/share/icons/hicolor/256x256/apps/moheng.png; do
    grep -q " $file\$" "$work/client-files.log" || fail "the client package lacks $file"
done
for file in ./usr/bin/moheng-server ./lib/systemd/system/moheng-server.service ./etc/moheng/moheng-server.conf; do
    grep -q " $file\$" "$work/server-files.log" || fail "the server package lacks $file"
done
# The shared libraries the programs link are the packages' dependencies
# (found by dpkg-shlibdeps), beside the plugins Qt loads at run time.
for library in libc6 libstdc++6 libqt6core6 libqt6network6 libqt6sql6 libssl3; do
    dpkg-deb -f "$server" Depends | grep -q "\b$library\b" || fail "the server does not depend on $library: $(dpkg-deb -f "$server" Depends)"
done
for library in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libtiff6 qt6-qpa-plugins; do
    dpkg-deb -f "$client" Depends | grep -q "\b$library\b" || fail "the client does not depend on $library: $(dpkg-deb -f "$client" Depends)"
done

echo "installing"
# Under systemd the postinst starts the service at once, on the configured
# ports; its first output (the generated password) is in the journal since.
installed_at=$(date +%s)
touched=1
if ! run_dpkg -i "$client" "$server"; then
    # A dependency this machine lacks: apt brings it, as an administrator would.
    grep -q 'dependency problems' "$work/dpkg.log" || fail "dpkg -i"
    echo "fetching the missing dependencies with apt-get -f install"
    DEBIAN_FRONTEND=noninteractive apt-get -f install -y --no-install-recommends >>"$work/dpkg.log" 2>&1 \
        || fail "apt-get -f install"
    for package in moheng-client moheng-server; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || fail "$package is not installed after apt-get -f install"
    done
fi
command -v moheng >/dev/null || fail "the client is not on the PATH"
for program in /usr/lib/moheng/moheng /usr/bin/moheng-server; do
    ldd "$program" >"$work/ldd.log" 2>&1 || fail "ldd $program"
    grep -q 'not found' "$work/ldd.log" && fail "$program misses libraries: $(grep 'not found' "$work/ldd.log")"
done
grep -qx 'Name=墨衡阅卷' /usr/share/applications/moheng.desktop || fail "the menu entry lacks its Chinese name"
grep -qx 'Exec=moheng' /usr/share/applications/moheng.desktop || fail "the menu entry starts something else"
grep -qx 'Icon=moheng' /usr/share/applications/moheng.desktop || fail "the menu entry names another icon"
# The launcher runs the client from the user's own folder, where it may
# keep its settings; the offscreen platform stands in for a screen.
mkdir -p "$work/home"
HOME="$work/home" XDG_DATA_HOME= QT_QPA_PLATFORM=offscreen timeout 5 moheng >"$work/client.log" 2>&1
cmp -s /usr/lib/moheng/moheng "$work/home/.local/share/moheng/moheng" || fail "the launcher made no copy to run"
getent passwd moheng >/dev/null || fail "postinst made no user moheng"
[ "$(stat -c %U /var/lib/moheng)" = moheng ] || fail "/var/lib/moheng does not belong to moheng"
[ "$(stat -c '%a %U %G' /etc/moheng/moheng-server.conf)" = "640 root moheng" ] \
    || fail "the configuration is readable by others: $(stat -c '%a %U %G' /etc/moheng/moheng-server.conf)"

# The unit's own lines say how the service starts.
unit=/lib/systemd/system/moheng-server.service
exec_line=$(sed -n 's/^ExecStart=//p' "$unit")
user=$(sed -n 's/^User=//p' "$unit")
group=$(sed -n 's/^Group=//p' "$unit")
work_dir=$(sed -n 's/^WorkingDirectory=//p' "$unit")
nofile=$(sed -n 's/^LimitNOFILE=//p' "$unit")
config=$(echo "$exec_line" | sed -n 's/.*--config \([^ ]*\).*/\1/p')
[ -n "$exec_line" ] && [ -n "$user" ] && [ -n "$group" ] && [ -d "$work_dir" ] && [ -n "$nofile" ] \
    || fail "the unit is incomplete"
[ -f "$config" ] || fail "the unit names no installed configuration: $exec_line"
if [ "$systemd" = 1 ]; then
    systemctl stop moheng-server.service
fi
# Any free ports: the configured 6666 and 8080 may be taken on a shared
# machine. The edit is the administrator's kind, in the configuration file.
sed -i 's/^tcp-port=.*/tcp-port=0/; s/^http-port=.*/http-port=0/' "$config"
grep -qx 'tcp-port=0' "$config" && grep -qx 'http-port=0' "$config" || fail "the configuration sets no ports"

# The listening line, the generated password and the stop line are the
# server's output: the journal's under systemd, otherwise files of ours.
#   output [SINCE]     (the journal's lines from that second on)
output() {
    if [ "$systemd" = 1 ]; then
        journalctl -u moheng-server.service --since "@${1:-$since}" -o cat --no-pager 2>/dev/null
    else
        cat "$work/server.out" "$work/server.err" 2>/dev/null
    fi
}
# A second apart from the postinst's start, whose listening line is not ours.
[ "$systemd" = 1 ] && sleep 1
since=$(date +%s)
if [ "$systemd" = 1 ]; then
    echo "starting the server with systemctl"
    systemctl start moheng-server.service || fail "systemctl start"
else
    echo "starting the server as $user without systemd: $exec_line"
    # A container may hold the hard limit below the unit's: then that.
    hard=$(ulimit -Hn)
    if [ "$hard" != unlimited ] && [ "$hard" -lt "$nofile" ]; then
        echo "the descriptor limit stays at this machine's hard limit $hard, below the unit's $nofile"
        nofile=$hard
    fi
    # As the unit: in its folder, with its descriptor limit, as its user.
    (cd "$work_dir" && ulimit -n "$nofile" \
        && exec setpriv --reuid="$user" --regid="$group" --init-groups $exec_line) \
        >"$work/server.out" 2>"$work/server.err" &
    server_pid=$!
fi
port=
for _ in $(seq 1 300); do
    port=$(output | sed -n 's/^moheng-server listening tcp=\([0-9]*\) .*/\1/p' | tail -n 1)
    [ -n "$port" ] && break
    if [ "$systemd" = 1 ]; then
        systemctl is-failed --quiet moheng-server.service && fail "the service failed: $(output | tail -n 5)"
    else
        kill -0 "$server_pid" 2>/dev/null || fail "the server ended before listening"
    fi
    sleep 0.1
done
[ -n "$port" ] || fail "the server did not listen within 30 s"
pid=$server_pid
[ "$systemd" = 1 ] && pid=$(systemctl show -p MainPID --value moheng-server.service)
[ "$(ps -o user= -p "$pid")" = moheng ] || fail "the server does not run as moheng"
[ "$(awk '/Max open files/ {print $4}' "/proc/$pid/limits")" = "$nofile" ] \
    || fail "the server's descriptor limit is not $nofile"
[ "$(stat -c %U /var/lib/moheng/moheng.db)" = moheng ] || fail "the database does not belong to moheng"
password=$(output "$installed_at" | sed -n 's/^moheng-server generated the password of the account admin: //p' | tail -n 1)
[ -n "$password" ] || fail "no administrator password was generated"

echo "logging in on port $port"
exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "cannot connect"
printf 'teacherlogin&admin&%s\r\n' "$password" >&3
# One frame: four bytes of length, then "loginsuccess&1".
reply=$(timeout 10 dd bs=1 count=18 <&3 2>/dev/null | tail -c +5)
exec 3<&-
[ "$reply" = "loginsuccess&1" ] || fail "the login was answered \"$reply\""

echo "backing up as $user while it serves"
setpriv --reuid="$user" --regid="$user" --init-groups \
    /usr/bin/moheng-server backup --db /var/lib/moheng/moheng.db --to /var/lib/moheng/backup.db \
    >"$work/backup.log" 2>&1 || fail "the backup"

if [ "$systemd" = 1 ]; then
    systemctl stop moheng-server.service || fail "systemctl stop"
else
    kill -TERM "$server_pid"
    wait "$server_pid"
    status=$?
    server_pid=
    [ "$status" = 0 ] || fail "the server ended with $status on SIGTERM"
fi
# The journal may take a moment to write the last lines.
for _ in $(seq 1 50); do
    output | grep -q 'moheng-server stopped' && break
    sleep 0.1
done
output | grep -q 'moheng-server stopped' || fail "no stop line in the log"
output | grep -q 'moheng-server options read from /etc/moheng/moheng-server.conf' \
    || fail "the server did not say it read its configuration"
# The password shows once, in its notice, and in no log line.
[ "$(output "$installed_at" | grep -cF "$password")" = 1 ] || fail "the password is in the log"

echo "removing"
run_dpkg -r moheng-client moheng-server || fail "dpkg -r"
for path in /usr/bin/moheng /usr/lib/moheng /usr/bin/moheng-server /usr/share/applications/moheng.desktop \
    /usr/share/icons/hicolor/scalable/apps/moheng.svg /usr/share/icons/hicolor/256x256/apps/moheng.png "$unit"; do
    [ -e "$path" ] && fail "$path is still there after removal"
done
# A removal keeps the data and the configuration; a purge takes them.
[ -f /var/lib/moheng/moheng.db ] || fail "removal lost the data"
[ -f /var/lib/moheng/backup.db ] || fail "removal lost the backup"
grep -qx 'tcp-port=0' /etc/moheng/moheng-server.conf || fail "removal lost the configuration"
run_dpkg --purge moheng-client moheng-server || fail "dpkg --purge"
for path in /var/lib/moheng /etc/moheng; do
    [ -e "$path" ] && fail "$path is still there after the purge"
done
getent passwd moheng >/dev/null && fail "the user moheng is still there after the purge"
getent group moheng >/dev/null && fail "the group moheng is still there after the purge"
touched=0
echo "packages built, installed, run, removed and purged in $(($(date +%s) - started)) s"
