# Reading the programs' --help texts, for the tests beside this file.

# The long options and ICTAG_ variables named in a text on standard input,
# sorted, one a line.
help_names() { grep -oE -- '--[a-z0-9][a-z0-9-]*[a-z0-9]|ICTAG_[A-Z0-9_]+' | sort -u; }

# The commands that 'ictag --help' on standard input lists, one a line.
ictag_commands() { awk '/^commands:/ { on = 1; next } on && /^  [a-z]/ { print $1; next } on { on = 0 }'; }

# The names on the tag lines of a manual page's items (.TP or .TQ, then the
# tag), sorted, one a line.
page_names() {
    awk '/^\.(TP|TQ)/ { tag = 1; next } tag { print; tag = 0 }' "$1" | sed 's/\\-/-/g' | help_names
}
