// The language sets land here.
