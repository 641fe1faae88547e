#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as a
# distribution's packager does: lintian must report no error and no warning,
# nor the missing hardening that it reports as information.
#   bash package-lint.sh BUILD_DIR WORK_DIR
# The package's Maintainer field and its changelog's trailer name the
# developers without a mail address until the project has one; the two
# findings about that (malformed-contact, bogus-mail-host-in-debian-changelog)
# are accepted.
set -euo pipefail

build=$(cd "$1" && pwd)
work=$2
# shellcheck source=make-deb.sh
. "$(dirname "$0")/make-deb.sh"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in cpack lintian; do
    command -v "$tool" >/dev/null || fail "$tool is missing; 'make deps-system' installs it"
done

make_deb

# Lintian warns on stderr when it runs as root; its findings go to stdout.
# It reports every finding but fails only when it cannot check the package;
# its temporary files stay in the work folder.
mkdir -p "$work/tmp"
TMPDIR="$work/tmp" lintian --info --fail-on none \
    --suppress-tags malformed-contact,bogus-mail-host-in-debian-changelog "$deb" \
    >"$work/lintian.txt" 2>"$work/lintian.err" || {
    cat "$work/lintian.err" >&2
    fail "lintian could not check $(basename "$deb")"
}
rm -rf "$work/tmp"
cat "$work/lintian.txt"
if grep -Eq '^(E|W): |^I: [^ ]+ hardening-' "$work/lintian.txt"; then
    fail "lintian reports errors, warnings or missing hardening"
fi

# The changelog and the manual page are compressed as Debian wants them.
contents=$(dpkg-deb -c "$deb")
for file in usr/share/doc/vastrel/changelog.gz usr/share/man/man1/vastrel.1.gz; do
    grep -q " \./$file\$" <<<"$contents" || fail "the package does not hold $file"
done
echo "lintian finds nothing to fix in $(basename "$deb")"
