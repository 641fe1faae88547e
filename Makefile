# Build, test and run Vastrel. `make run` and `make test` install what is missing first.

BUILD     ?= build
ASAN_BUILD = build-asan
JOBS      ?= $(shell nproc)
CMAKE_GEN  = -G Ninja

# Debian packages the build, the tests and the screenshots need.
PACKAGES = g++ cmake ninja-build pkg-config make \
           qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins \
           libmount-dev libblkid-dev libgtest-dev \
           xvfb xauth x11-utils fonts-dejavu-core \
           dosfstools e2fsprogs util-linux mount \
           desktop-file-utils appstream dpkg-dev

SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build test test-asan bench run screenshots package format clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	    echo "Installing:" $$missing; \
	    $(SUDO) apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVASTREL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
	    UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: deps build
	bash bench/run-bench.sh $(BUILD)

run: deps build
	bash app/run.sh $(BUILD)/vastrel

screenshots: deps build
	bash app/screenshots.sh $(BUILD)

# The Debian package $(BUILD)/vastrel_<version>_<arch>.deb; its dependencies
# come from the libraries the program links (dpkg-shlibdeps).
package: deps build
	cd $(BUILD) && cpack -G DEB

format:
	find app drives analysis views support platform tests bench \
	    \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
