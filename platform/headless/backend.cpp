// headless backend lands here
