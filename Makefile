# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands a new user needs:
#   make demo   set up, build the renderer and re-amp the bundled DI clip
#   make test   set up, build everything and run every test
JOBS ?= $(shell nproc)
DEBUG_DIR := build/debug
RELEASE_DIR := build/release
ASAN_DIR := build/asan
TSAN_DIR := build/tsan
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
DEMO_INPUT := resources/demo/demo-di.wav
DEMO_OUTPUT := out/demo.wav

# Configure a build folder once; later builds reuse it.
configure = @test -f $(1)/CMakeCache.txt || cmake -S . -B $(1) $(GENERATOR) $(2)
RELEASE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DVANTOR_BUILD_TESTS=OFF -DVANTOR_BUILD_BENCH=ON
DEBUG_FLAGS := -DCMAKE_BUILD_TYPE=Debug
ASAN_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON -DVANTOR_BUILD_LV2=OFF
TSAN_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE_THREAD=ON -DVANTOR_BUILD_LV2=OFF
# The tests that run threads against each other: the audio thread against the
# editor, state restore and preset loading, the stress run, the shared
# background worker, and the plug-in inside a host.
TSAN_TESTS := Concurrency.*:Stress.*:RealTimeSafety.*:Cabinet.*:BackgroundWorker.*:HostBehaviour.*
# A sanitizer run as one test process per job, each with its share of the tests.
SHARDED := bash $(abspath tools/run-sharded.sh) $(JOBS)

.PHONY: all setup tools-deps demo debug test test-asan test-tsan bench release install uninstall package test-package test-jack clean

# make install: per user by default (plug-ins in ~/.vst3 and ~/.lv2, programs,
# desktop entry and icons under ~/.local); PREFIX=/usr/local installs for
# everyone (plug-ins in PREFIX/lib/vst3 and PREFIX/lib/lv2). DESTDIR stages.
PREFIX ?=
ifeq ($(PREFIX),)
INSTALL_PREFIX := $(HOME)/.local
INSTALL_DIRS := -DVANTOR_VST3_INSTALL_DIR=$(HOME)/.vst3 -DVANTOR_LV2_INSTALL_DIR=$(HOME)/.lv2
else
INSTALL_PREFIX := $(PREFIX)
INSTALL_DIRS := -DVANTOR_VST3_INSTALL_DIR=lib/vst3 -DVANTOR_LV2_INSTALL_DIR=lib/lv2
endif
INSTALL_MANIFEST := $(RELEASE_DIR)/install_manifest.txt

all: release

setup:
	@bash tools/setup-deps.sh

# The Python packages of the model, preset and image tools (tools/); they run
# with Debian's /usr/bin/python3.
tools-deps:
	@bash tools/setup-tools-deps.sh

release: setup
	$(call configure,$(RELEASE_DIR),$(RELEASE_FLAGS))
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target vantor-render Vantor_All

demo: setup
	$(call configure,$(RELEASE_DIR),$(RELEASE_FLAGS))
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target vantor-render
	@mkdir -p out
	$(RELEASE_DIR)/vantor-render $(DEMO_INPUT) $(DEMO_OUTPUT)
	@echo "Demo written to $(abspath $(DEMO_OUTPUT))"

# The Debug build of everything the tests use.
debug: setup
	python3 tools/check_includes.py
	$(call configure,$(DEBUG_DIR),$(DEBUG_FLAGS))
	cmake --build $(DEBUG_DIR) -j $(JOBS)

test: debug
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS)

# The unit tests again under address and undefined-behaviour sanitizers,
# split into one shard per job so the long run uses every core.
test-asan: setup
	$(call configure,$(ASAN_DIR),$(ASAN_FLAGS))
	cmake --build $(ASAN_DIR) -j $(JOBS) --target vantor_tests
	cd $(ASAN_DIR)/tests && $(SHARDED) ./vantor_tests --gtest_brief=1

# The threaded tests under ThreadSanitizer; tools/tsan.supp says why each
# suppression is there.
test-tsan: setup
	$(call configure,$(TSAN_DIR),$(TSAN_FLAGS))
	cmake --build $(TSAN_DIR) -j $(JOBS) --target vantor_tests vantor_host_tests
	cd $(TSAN_DIR)/tests && TSAN_OPTIONS="halt_on_error=1 suppressions=$(abspath tools/tsan.supp)" \
		$(SHARDED) ./vantor_tests --gtest_brief=1 --gtest_filter='$(TSAN_TESTS)'
	cd $(TSAN_DIR)/tests && TSAN_OPTIONS="halt_on_error=1 suppressions=$(abspath tools/tsan.supp)" \
		$(SHARDED) ./vantor_host_tests_artefacts/Debug/vantor_host_tests --gtest_brief=1 --gtest_filter='-*SurvivesDamaged*'

bench: setup
	$(call configure,$(RELEASE_DIR),$(RELEASE_FLAGS))
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target vantor_bench
	@bash tools/warn-busy.sh
	$(RELEASE_DIR)/bench/vantor_bench

install: release
	cmake $(INSTALL_DIRS) $(RELEASE_DIR) > /dev/null
	cmake --install $(RELEASE_DIR) --prefix $(INSTALL_PREFIX)

# Removes what the last `make install` from this tree installed.
uninstall:
	@bash tools/uninstall.sh $(INSTALL_MANIFEST)

# A Debian package in out/package/ (installs into /usr).
package: release
	cmake -DVANTOR_VST3_INSTALL_DIR=lib/vst3 -DVANTOR_LV2_INSTALL_DIR=lib/lv2 $(RELEASE_DIR) > /dev/null
	cd $(RELEASE_DIR) && cpack

# The standalone registers as a JACK client with a dummy JACK server.
test-jack: debug
	bash tools/test-jack.sh

# Installs the package on this machine, loads the installed VST3 through the
# host tests and runs the installed renderer, then removes the package.
test-package: package debug
	bash tools/test-package.sh

clean:
	rm -rf build out
