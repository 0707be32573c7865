# SPDX-License-Identifier: GPL-3.0-or-later
# Turns a README in the plain Markdown the project writes (headings "#" and
# "##", paragraphs, "- " lists with indented continuation lines, code
# blocks indented by four spaces, `code` spans) into a help2man include:
# the text before the first "##" heading is added to DESCRIPTION, each "##"
# section becomes a section of its own. A section named in skip (a
# comma-separated list, -v skip="In a test") is left out.
#   awk -v skip="In a test" -f readme-h2m.awk README.md > README.h2m

function roff(text,    out, parts, n, i) {
    gsub(/\\/, "\\e", text)
    # `code` spans in bold, their dashes as minus signs.
    n = split(text, parts, "`")
    out = ""
    for (i = 1; i <= n; i++) {
        if (i % 2 == 0) {
            gsub(/-/, "\\-", parts[i])
            out = out "\\fB" parts[i] "\\fR"
        } else {
            out = out parts[i]
        }
    }
    if (out ~ /^[.']/)
        out = "\\&" out
    return out
}

function code(text) {
    gsub(/\\/, "\\e", text)
    gsub(/-/, "\\-", text)
    if (text ~ /^[.']/)
        text = "\\&" text
    return text
}

# The paragraph or list item gathered so far, printed as one line (roff
# fills it), so that a `code` span may run over a line break.
function flush() {
    if (para != "")
        print roff(para)
    para = ""
}

function endblock() {
    flush()
    if (incode)
        print ".fi\n.RE"
    incode = 0
}

BEGIN {
    split(skip, skipped, ",")
    for (k in skipped)
        skipname[skipped[k]] = 1
    started = 0
    para = ""
}

/^# / { next }

/^## / {
    endblock()
    name = substr($0, 4)
    skipping = (name in skipname)
    if (!skipping)
        print "[" toupper(name) "]"
    started = 1
    next
}

skipping { next }

!started && !printedDescription && /[^ ]/ {
    print "[>DESCRIPTION]"
    printedDescription = 1
}

/^$/ {
    flush()
    next
}

/^    / {
    if (!incode) {
        flush()
        print ".PP\n.RS 4\n.nf"
        incode = 1
    }
    print code(substr($0, 5))
    next
}

/^- / {
    endblock()
    print ".IP \\(bu 2"
    para = substr($0, 3)
    next
}

{
    line = $0
    sub(/^  +/, "", line)
    if (incode || para == "") {
        endblock()
        print ".PP"
        para = line
    } else {
        para = para " " line
    }
}

END { endblock() }
