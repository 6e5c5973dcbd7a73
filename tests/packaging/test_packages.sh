#!/usr/bin/env bash
# The Debian packages as an administrator meets them: built by CPack,
# installed with dpkg -i, the server started the way its systemd unit starts
# it (its ExecStart line, as its user, with its EnvironmentFile) but without
# systemd, a login over TCP, then removal and purge with the files checked
# gone. Needs root and dpkg, otherwise skips (exit 77). Whatever happens the
# machine is left as it was: nothing runs unless nothing of the packages,
# their user or their folders is there before, and the exit trap removes all
# of it again.
#   test_packages.sh BUILD-DIR SOURCE-DIR
set -uo pipefail
build=$1

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing packages needs root"
command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null || skip "no dpkg on this machine"
command -v cpack >/dev/null || skip "no cpack"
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
cleanup() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill -KILL "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
    fi
    if [ "$touched" = 1 ]; then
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
    for log in "$work"/*.log "$work"/server.out "$work"/server.err; do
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

echo "building the packages"
cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 || fail "cpack"
client=$(ls "$work"/packages/moheng-client_*.deb 2>/dev/null)
server=$(ls "$work"/packages/moheng-server_*.deb 2>/dev/null)
[ -f "$client" ] && [ -f "$server" ] || fail "no packages in $work/packages"
dpkg-deb -c "$client" >"$work/client-files.log"
dpkg-deb -c "$server" >"$work/server-files.log"
for file in ./usr/bin/moheng ./usr/lib/moheng/moheng ./usr/share/applications/moheng.desktop ./usr/share/icons/hicolor/scalable/apps/moheng.svg; do
    grep -q " $file\$" "$work/client-files.log" || fail "the client package lacks $file"
done
for file in ./usr/bin/moheng-server ./lib/systemd/system/moheng-server.service ./etc/moheng/moheng-server.conf; do
    grep -q " $file\$" "$work/server-files.log" || fail "the server package lacks $file"
done

echo "installing"
touched=1
run_dpkg -i "$client" "$server" || fail "dpkg -i"
command -v moheng >/dev/null || fail "the client is not on the PATH"
grep -qx 'Name=墨衡阅卷' /usr/share/applications/moheng.desktop || fail "the menu entry lacks its Chinese name"
grep -qx 'Exec=moheng' /usr/share/applications/moheng.desktop || fail "the menu entry starts something else"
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
env_file=$(sed -n 's/^EnvironmentFile=//p' "$unit")
work_dir=$(sed -n 's/^WorkingDirectory=//p' "$unit")
[ -n "$exec_line" ] && [ -n "$user" ] && [ -f "$env_file" ] && [ -d "$work_dir" ] || fail "the unit is incomplete"
if [ -d /run/systemd/system ]; then
    systemctl stop moheng-server.service
fi
# Any free ports: the configured 6666 and 8080 may be taken on a shared
# machine. The edit is the administrator's kind, in the configuration file.
sed -i 's/--tcp-port [0-9]*/--tcp-port 0/; s/--http-port [0-9]*/--http-port 0/' "$env_file"

echo "starting the server as $user: $exec_line"
(cd "$work_dir" && exec setpriv --reuid="$user" --regid="$user" --init-groups \
    sh -c "set -a; . '$env_file'; set +a; exec $exec_line") >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
port=
for _ in $(seq 1 300); do
    port=$(sed -n 's/^moheng-server listening tcp=\([0-9]*\) .*/\1/p' "$work/server.out" 2>/dev/null)
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || fail "the server ended before listening"
    sleep 0.1
done
[ -n "$port" ] || fail "the server did not listen within 30 s"
[ "$(ps -o user= -p "$server_pid")" = moheng ] || fail "the server does not run as moheng"
[ "$(stat -c %U /var/lib/moheng/moheng.db)" = moheng ] || fail "the database does not belong to moheng"
password=$(sed -n 's/^moheng-server generated the password of the account admin: //p' "$work/server.out")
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

kill -TERM "$server_pid"
wait "$server_pid"
status=$?
server_pid=
[ "$status" = 0 ] || fail "the server ended with $status on SIGTERM"
grep -q 'moheng-server stopped' "$work/server.err" || fail "no stop line in the log"
grep -qF "$password" "$work/server.err" && fail "the password is in the log"

echo "removing"
run_dpkg -r moheng-client moheng-server || fail "dpkg -r"
for path in /usr/bin/moheng /usr/lib/moheng /usr/bin/moheng-server /usr/share/applications/moheng.desktop \
    /usr/share/icons/hicolor/scalable/apps/moheng.svg "$unit"; do
    [ -e "$path" ] && fail "$path is still there after removal"
done
# A removal keeps the data and the configuration; a purge takes them.
[ -f /var/lib/moheng/moheng.db ] || fail "removal lost the data"
run_dpkg --purge moheng-client moheng-server || fail "dpkg --purge"
for path in /var/lib/moheng /etc/moheng; do
    [ -e "$path" ] && fail "$path is still there after the purge"
done
getent passwd moheng >/dev/null && fail "the user moheng is still there after the purge"
getent group moheng >/dev/null && fail "the group moheng is still there after the purge"
touched=0
echo "packages built, installed, run, removed and purged"
