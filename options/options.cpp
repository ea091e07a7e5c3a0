// The options model lands here.
