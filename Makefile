# The two commands: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
DEV_SERVICE_PORT ?= 8787
DEV_SERVER := http://127.0.0.1:$(DEV_SERVICE_PORT)
JOBS ?= $(shell nproc)

.PHONY: run test build build-app bootstrap configure clean

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUORVELLE_DEFAULT_SERVER=$(DEV_SERVER) -DQUORVELLE_TESTS=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what `make run` starts: the program and the web application it embeds,
# not the test executables (`make build` and `make test` build those).
build-app: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target quorvelle

run: build-app
	@scripts/run-dev $(BUILD_DIR) $(DEV_SERVICE_PORT)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 900

clean:
	rm -rf $(BUILD_DIR) dist
