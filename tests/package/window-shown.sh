# Sourced by the scripts that wait for the program's window on a display.

# True while the program's main window, named "Vastrel" and of class
# "vastrel", is mapped on $DISPLAY. Qt also makes hidden helper windows with
# the same name, so each candidate is checked.
window_shown() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Vastrel": \("vastrel"/ { print $1 }'); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
    done
    return 1
}
