"""The system tests' harness: what a test stands on (an X server, a window
manager, a Wayland compositor, a session bus with its accessibility bus, the
program, a Wine prefix, the installed package), each ready only when what it
promises can be seen, and waits that wait for a condition with a deadline."""
