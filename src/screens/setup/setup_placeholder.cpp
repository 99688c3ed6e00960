// setup library
