# Writes DIR/index.txt: the names of the example programs in DIR, one a line,
# which the page copies into a new visitor's file store.
file(GLOB names RELATIVE ${DIR} ${DIR}/*.bas)
list(SORT names)
list(JOIN names "\n" text)
file(WRITE ${DIR}/index.txt "${text}\n")
