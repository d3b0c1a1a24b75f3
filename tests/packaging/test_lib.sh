# What the packaging tests share: a scratch directory removed at exit, fail() that counts, and an
# install of the build tree into a prefix of the scratch directory. Sourced, not run.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# install_tree CMAKE BUILD_DIR: the build installed under $work/usr, or the test ends here.
install_tree() {
  if ! "$1" --install "$2" --prefix "$work/usr" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install failed"
    exit 1
  fi
}
