# Thin wrapper over CMake: `make run` and `make test` are the whole set-up.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=

.PHONY: all bootstrap configure build run test package bench lint format clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKV_WERROR=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

run: build
	@scripts/run-editor $(BUILD_DIR)/KV_MapEditor

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j2

# The Debian package of the build, in $(BUILD_DIR)/ (CPack, CMakeLists.txt).
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

# The window's benchmarks run under the offscreen platform (they set it).
bench: build
	@$(BUILD_DIR)/bench/kv_bench --benchmark_counters_tabular=true
	@$(BUILD_DIR)/bench/window/kv_window_bench --benchmark_counters_tabular=true

# Also part of `make test` (CTest lint.format).
lint: bootstrap
	@scripts/check-format

format: bootstrap
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	@rm -rf $(BUILD_DIR)
