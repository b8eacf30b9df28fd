# Builds, runs (`make run`) and tests (`make test`: normal and sanitizer build) the viewer;
# each target first installs the Debian packages that are missing: `make run` those that
# building and running the viewer need, the other targets the test tools as well.
JOBS := $(shell nproc)
CONFIGURE := cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKALVO_WERROR=ON

SANITIZER_ENV := \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:check_initialization_order=1:strict_init_order=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: deps deps-run build build-sanitized run test build-fuzz fuzz soak memcheck

deps-run:
	@scripts/install-deps run

deps:
	@scripts/install-deps test

build: deps
	$(CONFIGURE) -DKALVO_BENCH=ON -S . -B build
	cmake --build build -j$(JOBS)

build-sanitized: deps
	$(CONFIGURE) -DKALVO_SANITIZE=ON -DKALVO_BENCH=OFF -S . -B build-asan
	cmake --build build-asan -j$(JOBS)

# The texture readers' libFuzzer targets: clang, since GCC's sanitizers cannot link libFuzzer.
build-fuzz: deps
	cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF \
	  -DKALVO_BENCH=OFF -DKALVO_INSTALL=OFF -DKALVO_FUZZ=ON -S . -B build-fuzz
	cmake --build build-fuzz -j$(JOBS) --target fuzz_bmp fuzz_jpeg

# Ten minutes of each fuzzer; what adds coverage joins tests/fuzz/corpus.
fuzz: build-fuzz
	tests/fuzz/run 600

# Ten minutes of the demo's spin, resident size every 10 s (docs/reliability.md).
soak: build
	bench/soak

# The real program under valgrind, driven through a scripted session (docs/reliability.md).
memcheck: build
	tests/memcheck/run

# The viewer alone. A first configuration leaves the tests and benchmarks out, whose packages
# `make run` does not install; a build folder that has them keeps them.
run: deps-run
	@[ -f build/CMakeCache.txt ] || \
	  cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DKALVO_BENCH=OFF -S . -B build
	cmake --build build -j$(JOBS) --target teapot
	scripts/run-viewer

# Both suites run even when the first fails. Every test that needs a display starts its own
# server; none may reach the user's.
test: build build-sanitized build-fuzz
	@status=0; \
	echo "== tests: normal build"; \
	env -u DISPLAY -u WAYLAND_DISPLAY ctest --test-dir build --output-on-failure -j$(JOBS) || status=1; \
	echo "== tests: sanitizer build"; \
	$(SANITIZER_ENV) env -u DISPLAY -u WAYLAND_DISPLAY \
	  ctest --test-dir build-asan --output-on-failure -j$(JOBS) || status=1; \
	echo "== fuzz smoke pass"; \
	tests/fuzz/run smoke || status=1; \
	exit $$status

# The demo against a bare Qt program drawing the same scene, and the texture loader against
# libjpeg-turbo and Qt's readers: one table (docs/performance.md says how it is measured).
.PHONY: bench
bench: build
	build/bench/benchmark_table
