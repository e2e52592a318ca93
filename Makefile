# The two commands of the README:
#   make run   - install what is missing, build, start Vistaroam
#   make test  - install what is missing, build, run every test suite
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all setup web native build run test test-native test-web test-e2e test-desktop bench install clean

all: build

setup:
	@scripts/setup.sh

web:
	cd web && npm run build

native:
	cmake -S . -B $(BUILD) -G Ninja -DVR_WEB_DIST=$(CURDIR)/web/dist
	cmake --build $(BUILD) -j $(JOBS)

build: setup
	$(MAKE) web
	$(MAKE) native

run: build
	scripts/run.sh

test: build
	scripts/test.sh

bench: build
	scripts/bench.sh

# Installs the program, its desktop entry and icons under PREFIX
# (default /usr/local; DESTDIR is honoured for packaging).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) web/dist
