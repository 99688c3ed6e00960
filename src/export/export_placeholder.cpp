// export library
