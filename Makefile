# The front door: `make run` and `make test` set up what is missing first.
.PHONY: run test bench fuzz gallery setup native win64 clean

# `make run DEBUG=1` keeps the program's diagnostic log in build/run-debug.txt.
run: setup win64
	$(if $(DEBUG),QYM_DEBUG=1 )scripts/run.sh

# scripts/test.sh installs what is missing itself: what the native build
# and the tests need is installed beside the win64 build.
test:
	scripts/test.sh

bench: setup
	scripts/bench.sh

fuzz: setup
	scripts/fuzz.sh

# One PNG per window of the program in build/gallery/.
gallery: setup
	scripts/gallery.sh

setup:
	scripts/setup.sh

native:
	scripts/configure.sh native

win64:
	scripts/configure.sh win64

clean:
	rm -rf build
