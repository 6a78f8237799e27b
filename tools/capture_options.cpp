// capture helpers land here
