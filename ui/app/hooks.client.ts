import type { HandleClientError } from '@sveltejs/kit';

// The router's error hook reports to the page console, and nowhere else.
export const handleError: HandleClientError = ({ error, status, message }) => {
  console.error(error);
  return { message: error instanceof Error && status !== 404 ? error.message : message };
};
