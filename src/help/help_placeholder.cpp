// help library
