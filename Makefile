# Two commands for a newcomer: `make test` and `make run`.
# Each installs what is missing, configures and builds first.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure

# Starts the editor on a demo server laid out in the build folder; saving there
# never touches committed files.
run: build
	$(BUILD_DIR)/demo/make-demo-server $(BUILD_DIR)/demo-server $(BUILD_DIR)/app
	$(BUILD_DIR)/app/level-xp-editor

clean:
	rm -rf $(BUILD_DIR)
