# Reading the programs' --help texts, for the tests beside this file.

# The long options and ICTAG_ variables named in a text on standard input,
# sorted, one a line.
help_names() { grep -oE -- '--[a-z0-9][a-z0-9-]*[a-z0-9]|ICTAG_[A-Z0-9_]+' | sort -u; }

# The commands that 'ictag --help' on standard input lists, one a line.
ictag_commands() { awk '/^commands:/ { on = 1; next } on && /^  [a-z]/ { print $1; next } on { on = 0 }'; }
