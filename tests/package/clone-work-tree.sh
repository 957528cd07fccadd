# Sourced (bash) by the tests that build a release from clones, as a
# release would be built:
#   source tests/package/clone-work-tree.sh
#   ictag_clone_work_tree REPOSITORY DEST...
# clones REPOSITORY into each DEST (sharing its objects) and checks out its
# work tree as it is now: the last commit, or, when the files differ from it
# (changed, added, not yet committed), a commit of them made for the clones,
# dated as the last one, so that SOURCE_DATE_EPOCH comes out the same. The
# repository's index and work tree are left as they are.
ictag_clone_work_tree() {
  local repo=$1 index commit dest
  shift
  index=$(mktemp)
  cp "$(git -C "$repo" rev-parse --git-path index)" "$index"
  commit=$(
    cd "$repo" || exit 1
    GIT_INDEX_FILE=$index git add -A || exit 1
    tree=$(GIT_INDEX_FILE=$index git write-tree) || exit 1
    if [ "$(git rev-parse "HEAD^{tree}")" = "$tree" ]; then
      git rev-parse HEAD
    else
      GIT_COMMITTER_DATE=$(git log -1 --format=%cI) GIT_AUTHOR_DATE=$(git log -1 --format=%aI) \
        git commit-tree "$tree" -p HEAD -m "the work tree as it is"
    fi
  ) || { rm -f "$index"; return 1; }
  rm -f "$index"
  for dest in "$@"; do
    git clone -q --shared --no-checkout "$repo" "$dest" && git -C "$dest" checkout -q --detach "$commit" || return 1
  done
}
