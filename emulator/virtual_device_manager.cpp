// The virtual devices land here.
