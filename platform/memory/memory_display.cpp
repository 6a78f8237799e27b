// memory display lands here
