// The fake disc platform (filled in with the disc code).
