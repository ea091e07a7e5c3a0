// The device register lands here.
