// The socket server stand-in runs in place of this file; it only has to exist.
