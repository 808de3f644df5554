# Sourced by the benchmarks that feed the four corpora. `ensure_corpora DIR
# LETTERS...` makes the missing ones with gen_corpora.py (beside this file)
# and checks every asked-for corpus against the digest it must have, so a
# reused folder or a changed generator never measures different bytes.
corpora_generator="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/gen_corpora.py"

# First 16 hex digits of each corpus's SHA-256, by letter.
declare -A corpus_digests=(
  [a]=e347a5e4a144d582
  [b]=1a41b6fcaa1bd087
  [c]=ab162796ff30c0a0
  [d]=502817887359f2a8
)
declare -A corpus_files=([a]=a_ascii.txt [b]=b_sgr.txt [c]=c_unicode.txt [d]=d_tui.txt)

ensure_corpora() {
  local dir=$1 letter missing=() digest
  shift
  mkdir -p "$dir"
  for letter in "$@"; do
    [[ -f "$dir/${corpus_files[$letter]}" ]] || missing+=("$letter")
  done
  ((${#missing[@]} == 0)) || python3 "$corpora_generator" "$dir" "${missing[@]}" >/dev/null
  for letter in "$@"; do
    digest=$(sha256sum "$dir/${corpus_files[$letter]}" | cut -c1-16)
    if [[ "$digest" != "${corpus_digests[$letter]}" ]]; then
      echo "corpus $dir/${corpus_files[$letter]} has digest $digest, not ${corpus_digests[$letter]}:" \
        "remove it to have it made again" >&2
      return 1
    fi
  done
}

# Sets `corpora` to $CORPORA, or else to a folder in the benchmark's
# `sandbox`, as an absolute path, and makes sure it holds the corpora of
# LETTERS.
use_corpora() {
  corpora=${CORPORA:-$sandbox/corpora}
  mkdir -p "$corpora"
  corpora=$(cd "$corpora" && pwd)
  ensure_corpora "$corpora" "$@"
}
