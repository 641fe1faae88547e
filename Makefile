# Build, test and run Vastrel. `make run` and `make test` install what is missing first.
# CMake takes a compiler launcher such as ccache from CMAKE_CXX_COMPILER_LAUNCHER
# in the environment when it configures; nothing here needs one.

BUILD     ?= build
ASAN_BUILD = build-asan
TSAN_BUILD = build-tsan
JOBS      ?= $(shell nproc)
CMAKE_GEN  = -G Ninja
# More options for a build folder when it is first configured, such as
# -DVASTREL_WERROR=ON (what CI builds with).
CMAKE_OPTIONS ?=

# The Debian packages that building and running the program need (`make run`).
PROGRAM_PACKAGES = g++ cmake ninja-build pkg-config make \
           qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins \
           libmount-dev libblkid-dev fonts-dejavu-core
# What the tests, the benchmark and the formatter need besides (`make test`):
# the virtual display, the filesystems' tools for the loop-mounted images,
# the desktop file and AppStream checkers, man for the manual page, and the
# desktop's accessibility bus, which the screen-reader test asks, the Orca
# screen reader, whose speech a test reads, and a browser without a window
# for the HTML report's test.
TEST_PACKAGES = libgtest-dev \
           xvfb xauth x11-utils \
           dosfstools e2fsprogs xfsprogs btrfs-progs util-linux mount \
           desktop-file-utils appstream dpkg-dev man-db \
           python3 clang-format \
           at-spi2-core dbus-daemon python3-pyatspi orca \
           chromium
# What `make test-system` needs besides: the package checker.
SYSTEM_PACKAGES = lintian

.PHONY: all deps deps-program deps-system configure program build test test-system test-asan \
        test-tsan test-fresh test-fresh-ci bench run screenshots package install format check-format \
        check-headers clean

all: build

# One target at a time: each recipe runs its own jobs in parallel, and two
# apt-gets at once would only wait for each other.
.NOTPARALLEL:

# Installs the missing packages of $(1) with apt-get: as root directly, else
# through sudo where sudo lets this user in without asking (`sudo -n`). Else
# it names the packages and the command to ask an administrator for, and
# stops; it never waits for a password. apt-get waits for another apt or
# dpkg to finish rather than fail on its lock.
define install_missing
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done); \
	[ -z "$$missing" ] && exit 0; \
	if [ "$$(id -u)" = 0 ]; then sudo=; \
	elif command -v sudo >/dev/null 2>&1 && sudo -n true >/dev/null 2>&1; then sudo="sudo -n"; \
	else \
	    echo "These Debian packages are missing:" $$missing >&2; \
	    if command -v sudo >/dev/null 2>&1; then \
	        echo "Installing them needs root, and sudo does not let you in without a password." >&2; \
	        echo "If you may use sudo, run 'sudo -v' and then make again. Else ask an administrator to run:" >&2; \
	    else \
	        echo "Installing them needs root, and sudo is not installed. Ask an administrator to run:" >&2; \
	    fi; \
	    echo "    apt-get install" $$missing >&2; \
	    echo "or to give you sudo, then run make again." >&2; \
	    exit 1; \
	fi; \
	echo "Installing:" $$missing; \
	$$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq && \
	$$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
	    install -y -qq --no-install-recommends $$missing
endef

deps-program:
	$(call install_missing,$(PROGRAM_PACKAGES))

deps:
	$(call install_missing,$(PROGRAM_PACKAGES) $(TEST_PACKAGES))

deps-system: deps
	$(call install_missing,$(SYSTEM_PACKAGES))

# A unity build compiles the files of each target in batches, so Qt's and
# GoogleTest's headers are read a few times per target instead of once per
# file: the build from scratch takes half the time. A build folder configured
# by hand compiles file by file, which suits incremental work and shows a
# missing #include at once.
$(BUILD)/build.ninja: | deps-program
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
	    $(CMAKE_OPTIONS)

configure: $(BUILD)/build.ninja

# The program alone: what `make run` needs.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target vastrel

# Everything. A build folder configured by `make run` before GoogleTest was
# installed left the tests out; it is configured again to take them in.
build: deps configure
	@if grep -q '^VASTREL_TESTS:INTERNAL=OFF' $(BUILD)/CMakeCache.txt; then cmake $(BUILD); fi
	cmake --build $(BUILD) -j $(JOBS)

# Every test takes seconds: one that has not ended after TEST_TIMEOUT
# seconds is stopped and fails under its own name, and the others go on.
TEST_TIMEOUT ?= 300
CTEST = ctest --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)

# Every test that leaves the machine as it was (loop mounts are made and
# removed by their tests).
# Without root most mount tests are skipped; the end says how many, and why.
test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen $(CTEST) -LE system; \
	    status=$$?; bash $(CURDIR)/tests/skipped-tests.sh .; exit $$status

# The tests that change the machine: the Debian package is built, checked with
# lintian, installed with apt-get, started and removed again. Root only.
test-system: deps-system build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -L system

# As root: the README's commands on a fresh Debian machine. A minimal Debian
# root is made with mmdebstrap from this machine's apt sources; in copies of
# it the last commit runs `make` as a user without sudo rights (which must
# stop, naming the packages), `make run` (until the window shows) and `make
# test` as a user with sudo, and `make test` as root. Prints each step's time.
# Downloaded packages are kept in $(FRESH)/apt-cache for the next run.
FRESH ?= build-fresh
test-fresh: deps
	$(call install_missing,mmdebstrap)
	bash tests/package/fresh-machine.sh . $(FRESH)

# The same without `make test` as root, which CI's own `make test` proves,
# and with the Debian root's /tmp a tmpfs. Where this machine cannot make a
# Debian root at all (no mount namespace, or mmdebstrap missing or failing
# while the apt mirror does not answer), it says so in a notice and passes.
test-fresh-ci: deps
	-$(call install_missing,mmdebstrap)
	bash tests/package/fresh-machine.sh --ci . $(FRESH)

# The tests under AddressSanitizer, UBSan and LeakSanitizer. Leaks of Qt and
# the system's libraries that the program cannot free are named in
# tests/lsan.supp; any other leak fails its test. The program runs a few
# times slower: the tests wait four times longer for it. The screen readers'
# tests, minutes of waiting on the accessibility bus here, are left out.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=ON \
	    -DVASTREL_SANITIZE=ON -DVASTREL_WAIT_FACTOR=4 $(CMAKE_OPTIONS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	    UBSAN_OPTIONS=print_stacktrace=1 $(CTEST) -LE 'system|screen-reader'

# The same tests under ThreadSanitizer: the walk's worker threads, the
# listings they hand over, stops and stalls, and a tree changing under the
# walk. Any race it reports fails the test that met it. The program runs
# several times slower: the tests wait ten times longer for it. The screen
# readers' tests are left out, as under AddressSanitizer.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_UNITY_BUILD=ON -DVASTREL_TSAN=ON -DVASTREL_WAIT_FACTOR=10 $(CMAKE_OPTIONS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	    TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$(CURDIR)/tests/tsan.supp" \
	    $(CTEST) -LE 'system|screen-reader'

# The walk side by side with the floor, a bare walk on threads and du -sx on a
# synthetic tree of a million entries, warm, in interleaved rounds; COLD=1
# (root) drops the caches before each run, BIG=1 adds the memory of a walk of
# four folders of 900,000 files, RUNS=n takes the median of n rounds (make
# hands variables set on its command line to the script's environment).
bench: deps build
	bash bench/run-bench.sh $(BUILD)

run: program
	bash app/run.sh $(BUILD)/vastrel

# Installs the program, its manual page, menu entry and icons under $(PREFIX)
# (`sudo make install`, or `make install PREFIX=~/.local` without root).
PREFIX ?= /usr/local
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target vastrel vastrel_desktop_icons vastrel_docs
	cmake --install $(BUILD) --prefix $(PREFIX)

screenshots: deps build
	bash app/screenshots.sh $(BUILD)

# The Debian package $(BUILD)/vastrel_<version>_<arch>.deb; its dependencies
# come from the libraries the program links (dpkg-shlibdeps).
package: deps build
	cd $(BUILD) && cpack -G DEB

# The sources clang-format keeps in shape.
SOURCES = find app drives analysis views support platform report tests bench \
	    \( -name '*.cpp' -o -name '*.h' \) -print0

format:
	$(SOURCES) | xargs -0 clang-format -i

# Compiles every header of the libraries on its own, each in a file that
# includes only it, in build-headers/: a header that misses an include fails.
check-headers: deps
	cmake -S . -B build-headers $(CMAKE_GEN) -DVASTREL_HEADER_CHECK=ON -DVASTREL_WERROR=ON
	cmake --build build-headers -j $(JOBS) --target vastrel_header_check

# Fails, naming the places, where a source is not formatted as .clang-format says.
check-format: deps
	$(SOURCES) | xargs -0 clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FRESH) build-headers
