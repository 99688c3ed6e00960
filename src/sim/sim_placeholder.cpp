// sim library
