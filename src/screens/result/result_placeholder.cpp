// result library
