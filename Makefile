# make run   installs what is missing, builds and starts Kurvex
# make test  installs what is missing, builds and runs every test
# make install [PREFIX=/usr/local] [DESTDIR=]  installs the programs and their files
# make package  builds the Debian package
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
TEXT_BUILD ?= build-text-engine
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
FUZZ_SECONDS ?= 60

DIFFERENTIAL_CASES ?= 20000000

.PHONY: all deps configure build run test install package test-sanitize test-text-engine bench fuzz differential format clean

all: build

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run-kurvex $(BUILD)/src/app/kurvex

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The install tree under PREFIX, staged below DESTDIR when it is given (as a package build does).
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package of the install tree under /usr: $(BUILD)/kurvex_<version>_<architecture>.deb.
package: build
	@cd $(BUILD) && cpack -G DEB

# The same tests with AddressSanitizer and UndefinedBehaviorSanitizer, so a memory fault fails.
test-sanitize: deps
	@cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKURVEX_SANITIZE=ON -DKURVEX_BENCH=OFF >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The engine's tests, and the build's, with the text engine alone (no compiled formulas): a fault
# that goes away here lies in the compiled path.
test-text-engine: deps
	@cmake -S . -B $(TEXT_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKURVEX_TEXT_ENGINE_ONLY=ON \
		-DKURVEX_BENCH=OFF >/dev/null
	@cmake --build $(TEXT_BUILD) -j $(JOBS) --target expr_test formula_test graph_build_test
	@for test in expr/expr_test plot/formula_test plot/graph_build_test; do \
		$(TEXT_BUILD)/tests/$$test --gtest_brief=1 || exit 1; done

bench: build
	@tools/run-benchmarks $(BUILD)

# Runs every fuzz target for FUZZ_SECONDS in all (make fuzz FUZZ_SECONDS=600 for a longer run).
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DKURVEX_FUZZ=ON -DKURVEX_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_graph_binary fuzz_graph_text fuzz_expression fuzz_compiled
	@tools/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Compiled formulas against the text engine on DIFFERENTIAL_CASES random (formula, x) cases for
# each of the two separators (make differential DIFFERENTIAL_CASES=50000000 for more); the test
# prints its counts and CPU time.
differential: build
	@cd $(BUILD)/tests/expr && KURVEX_DIFFERENTIAL_CASES=$(DIFFERENTIAL_CASES) ./expr_test \
		--gtest_filter='Separators/CompiledDifferential.*' --gtest_brief=1

# Lays out every C++ source by .clang-format (clang-format from the package list).
format: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
