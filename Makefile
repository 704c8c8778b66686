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

# The Debian package, $(PKG_BUILD_DIR)/level-xp-editor_VERSION_ARCH.deb: a Release
# build for /usr without the tests; dpkg-shlibdeps (dpkg-dev) and file work out
# its Depends on the Qt 6 runtime.
PKG_BUILD_DIR ?= build-pkg

.PHONY: package

package:
	@bash scripts/install-deps.sh dpkg-dev file
	cmake -S . -B $(PKG_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF
	cmake --build $(PKG_BUILD_DIR)
	cd $(PKG_BUILD_DIR) && cpack -G DEB
